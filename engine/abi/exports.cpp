#include "engine/abi/exports.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/abi/imports.h"
#include "engine/base/byte_reader.h"
#include "engine/base/version.h"

namespace {

std::string& resultBuffer() {
    static std::string buffer;
    return buffer;
}

VelkStatus finish(velk::Result<std::string>&& result) {
    if (!result) {
        resultBuffer() = result.error().message();
        return VELK_FAILED;
    }
    resultBuffer() = std::move(*result);
    return VELK_OK;
}

void report(VelkReportLevel level, std::string_view message) {
    velk_import_report(level, message.data(), static_cast<std::uint32_t>(message.size()));
}

}  // namespace

extern "C" {

const char* velk_version() { return velk::kVersion; }

void velk_start() { report(VELK_REPORT_INFO, std::string("VELK core ") + velk::kVersion + " ready"); }

std::uint8_t* velk_alloc(std::uint32_t size) { return static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size)); }

void velk_free(std::uint8_t* pointer) { std::free(pointer); }

const std::uint8_t* velk_result_data() { return reinterpret_cast<const std::uint8_t*>(resultBuffer().data()); }

std::uint32_t velk_result_size() { return static_cast<std::uint32_t>(resultBuffer().size()); }

VelkStatus velk_decode_windows1252(const std::uint8_t* bytes, std::uint32_t size) {
    velk::ByteReader reader(velk::Bytes(bytes, size), "text");
    return finish(reader.text(size));
}
}
