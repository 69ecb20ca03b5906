// A bounded cursor over one chunk payload of a compiled script file. Unlike
// the engine's ByteReader it speaks the format's own messages: offsets are
// relative to the payload and counts are checked against the element's
// smallest size before anything is allocated.
#pragma once

#include <cstdint>
#include <format>
#include <string>

#include "engine/base/byte_reader.h"

namespace velk::tufa {

class ChunkCursor {
public:
    ChunkCursor(Bytes payload, std::string label) : bytes_(payload), label_(std::move(label)) {}

    std::uint64_t offset() const { return offset_; }
    std::uint64_t remaining() const { return bytes_.size() - offset_; }
    const std::string& label() const { return label_; }

    Result<Bytes> take(std::uint64_t count) {
        if (count > remaining()) return fail(std::format("{}: truncated at 0x{:x}", label_, offset_));
        const Bytes view = bytes_.subspan(offset_, count);
        offset_ += count;
        return view;
    }

    Result<std::uint8_t> u8() { return TRY(take(1))[0]; }

    Result<std::uint16_t> u16() {
        return loadU16(TRY(take(2)).data());
    }

    Result<std::uint32_t> u32() {
        return loadU32(TRY(take(4)).data());
    }

    // A count of elements that are each at least `minimumSize` bytes long.
    Result<std::uint32_t> count(std::uint64_t minimumSize) {
        const std::uint32_t n = TRY(u32());
        if (n > remaining() / minimumSize) return fail(std::format("{}: invalid count {}", label_, n));
        return n;
    }

    Result<void> finish() const {
        if (remaining() != 0) return fail(std::format("{}: {} trailing bytes", label_, remaining()));
        return {};
    }

private:
    Bytes bytes_;
    std::string label_;
    std::uint64_t offset_ = 0;
};

}  // namespace velk::tufa
