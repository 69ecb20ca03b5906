#include "host/core/byte_range.h"

#include <algorithm>
#include <charconv>

namespace velk::host {
namespace {

// A header value is read only when it is visible ASCII or tab.
bool isReadableHeaderValue(std::string_view value) {
    return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7F); });
}

// A decimal number with an optional leading "+", no other characters.
std::optional<std::uint64_t> decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

RangeDecision decideByteRange(std::optional<std::string_view> header, std::uint64_t size) {
    // 1. No readable header: the whole file.
    if (!header || !isReadableHeaderValue(*header)) {
        return ByteRange{.start = 0, .end = size == 0 ? 0 : size - 1, .partial = false};
    }
    // 2. "bytes=START-[END]"; suffix ranges and range lists are not read.
    std::string_view value = *header;
    if (!value.starts_with("bytes=")) return InvalidRange{};
    value.remove_prefix(6);
    const std::size_t dash = value.find('-');
    if (dash == std::string_view::npos) return InvalidRange{};
    const auto start = decimal(value.substr(0, dash));
    if (!start) return InvalidRange{};
    const std::string_view endText = value.substr(dash + 1);
    std::optional<std::uint64_t> end;
    if (!endText.empty()) {
        end = decimal(endText);
        if (!end) return InvalidRange{};
    }
    // 3. Nothing of the file in the range.
    if (*start >= size) return UnsatisfiableRange{};
    const std::uint64_t last = end ? std::min(*end, size - 1) : size - 1;
    if (last < *start) return UnsatisfiableRange{};
    return ByteRange{.start = *start, .end = last, .partial = true};
}

}  // namespace velk::host
