/*
 * Checks decideByteRange against a table of Range header values and file sizes, with each decision
 * printed as one short string.
 */
#include "host/core/byte_range.h"

#include <gtest/gtest.h>

namespace velk::host {
namespace {

// Whole-file and partial answers print as status and inclusive range, so an empty file's
// whole-file answer reads "200 0-0".
std::string describe(const RangeDecision& decision) {
    if (std::holds_alternative<InvalidRange>(decision)) return "invalid";
    if (std::holds_alternative<UnsatisfiableRange>(decision)) return "unsatisfiable";
    const ByteRange& range = std::get<ByteRange>(decision);
    return (range.partial ? "206 " : "200 ") + std::to_string(range.start) + "-" + std::to_string(range.end);
}

// A start of 2^64 overflows from_chars and is invalid, while an end of 2^64 − 1 is clamped to the
// last byte. A trailing tab keeps the value readable, so it is parsed and rejected; a DEL or
// non-ASCII byte makes the whole file the answer.
TEST(ByteRange, DecidesEveryFormOfTheHeader) {
    const struct {
        std::optional<std::string_view> header;
        std::uint64_t size;
        const char* expected;
    } cases[] = {
        {std::nullopt, 100, "200 0-99"},
        {std::nullopt, 0, "200 0-0"},
        {"bytes=0-", 100, "206 0-99"},
        {"bytes=10-19", 100, "206 10-19"},
        {"bytes=+10-+19", 100, "206 10-19"},
        {"bytes=90-1000", 100, "206 90-99"},
        {"bytes=99-99", 100, "206 99-99"},
        {"bytes=100-", 100, "unsatisfiable"},
        {"bytes=0-", 0, "unsatisfiable"},
        {"bytes=20-10", 100, "unsatisfiable"},
        {"bytes=-10", 100, "invalid"},
        {"bytes=0-1,5-6", 100, "invalid"},
        {"bytes=", 100, "invalid"},
        {"bytes=5", 100, "invalid"},
        {"bytes=a-", 100, "invalid"},
        {"bytes=1-b", 100, "invalid"},
        {"bytes= 1-2", 100, "invalid"},
        {"bytes=18446744073709551616-", 100, "invalid"},
        {"bytes=0-18446744073709551615", 100, "206 0-99"},
        {"Bytes=0-", 100, "invalid"},
        {"items=0-", 100, "invalid"},
        // A value that is not visible ASCII is not read as a range at all.
        {"bytes=0-\x7F", 100, "200 0-99"},
        {"bytes=\xC3\xA9-", 100, "200 0-99"},
        {"bytes=1-2\t", 100, "invalid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(decideByteRange(c.header, c.size)), c.expected) << (c.header ? *c.header : "(none)");
    }
}

}  // namespace
}  // namespace velk::host
