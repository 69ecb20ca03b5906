// The single byte range of an audio request ("bytes=START-" or
// "bytes=START-END"); the media element asks for nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace velk::host {

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // inclusive; only meaningful when the file is not empty
    bool partial = false;   // asked for with a Range header: answered with 206
};
struct InvalidRange {};        // 400 "Invalid range"
struct UnsatisfiableRange {};  // 416 with "bytes */{size}"

using RangeDecision = std::variant<ByteRange, InvalidRange, UnsatisfiableRange>;

// `header` is the Range header's value when the request has one.
RangeDecision decideByteRange(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace velk::host
