/*
 * Implements the memory primitives and the first status exports. Each status export hands its text
 * to answer or answerError, which fill the one result buffer that the two accessors read back.
 * velk_start also reports readiness to the shell through the imported report function.
 */
#include "engine/abi/exports.h"

#include <string>
#include <string_view>

#include "engine/abi/answer.h"
#include "engine/abi/core_memory.h"
#include "engine/abi/imports.h"
#include "engine/base/byte_reader.h"
#include "engine/base/version.h"

namespace {

void report(VelkReportLevel level, std::string_view message) {
    velk_import_report(level, message.data(), static_cast<std::uint32_t>(message.size()));
}

}  // namespace

extern "C" {

std::uint8_t* velk_alloc(std::uint32_t size) { return velk::abi::allocateBlock(size); }

void velk_free(std::uint8_t* pointer) { velk::abi::freeBlock(pointer); }

const std::uint8_t* velk_result_data() {
    return reinterpret_cast<const std::uint8_t*>(velk::abi::resultBuffer().data());
}

std::uint32_t velk_result_size() { return static_cast<std::uint32_t>(velk::abi::resultBuffer().size()); }

VelkStatus velk_version() { return velk::abi::answer(velk::kVersion); }

VelkStatus velk_start() {
    report(VELK_REPORT_INFO, std::string("VELK core ") + velk::kVersion + " ready");
    return velk::abi::answer({});
}

VelkStatus velk_decode_windows1252(const std::uint8_t* bytes, std::uint32_t size) {
    velk::ByteReader reader(velk::Bytes(bytes, size), "text");
    // Reads all size bytes as windows-1252 text; a read error becomes the failed answer.
    auto text = reader.text(size);
    return text ? velk::abi::answer(std::move(*text)) : velk::abi::answerError(text);
}
}
