/*
 * Checks the cursor's reads, bounds failures and count checks on small hand-made arrays. Each
 * failure test compares the full message, so any change to the message format in require() or
 * count() shows up here.
 */
#include "engine/base/byte_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace velk {
namespace {

// Lets arrays be written as int lists; each value is narrowed to a byte.
std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(ByteReader, ReadsLittleEndianNumbersInOrder) {
    // Each value is assembled low byte first and the cursor advances by its width: 1 + 2 + 4 + 4 =
    // 11.
    const auto data = bytesOf({0x7F, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F});
    ByteReader reader(data);
    EXPECT_EQ(reader.u8().value(), 0x7F);
    EXPECT_EQ(reader.u16().value(), 0x1234);
    EXPECT_EQ(reader.u32().value(), 0x12345678u);
    EXPECT_EQ(reader.f32().value(), 1.0f);
    EXPECT_EQ(reader.offset(), 11u);
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(ByteReader, F32KeepsNanAndInfinity) {
    const auto data = bytesOf({0x00, 0x00, 0xC0, 0x7F, 0x00, 0x00, 0x80, 0xFF});
    ByteReader reader(data);
    EXPECT_TRUE(std::isnan(reader.f32().value()));
    EXPECT_EQ(reader.f32().value(), -std::numeric_limits<float>::infinity());
}

// Each case gets a fresh reader labelled SCX; the position prints in hex, the count and length in
// decimal.
TEST(ByteReader, OutOfBoundsMessagesNameLabelPositionCountAndLength) {
    const auto data = bytesOf({1, 2, 3});
    struct Case {
        const char* what;
        std::function<Result<void>(ByteReader&)> read;
        const char* message;
    };
    // transform drops the read value so that every case fits one Result<void> signature.
    const std::vector<Case> cases = {
        {"u32 on 3 bytes", [](ByteReader& r) { return r.u32().transform([](auto) {}); },
         "SCX: out of bounds at 0x0 (+4, length 3)"},
        {"u16 after two bytes", [](ByteReader& r) { (void)r.u16(); return r.u16().transform([](auto) {}); },
         "SCX: out of bounds at 0x2 (+2, length 3)"},
        {"seek past the end", [](ByteReader& r) { return r.seek(4); }, "SCX: out of bounds at 0x4 (+0, length 3)"},
        {"skip too far", [](ByteReader& r) { (void)r.u8(); return r.skip(3); }, "SCX: out of bounds at 0x1 (+3, length 3)"},
        {"take too much", [](ByteReader& r) { return r.take(4).transform([](auto) {}); },
         "SCX: out of bounds at 0x0 (+4, length 3)"},
        {"range in hex", [](ByteReader& r) { return r.range(0x1f, 1).transform([](auto) {}); },
         "SCX: out of bounds at 0x1f (+1, length 3)"},
        {"count beyond the safe integers", [](ByteReader& r) { return r.require(ByteReader::kMaxSafeInteger + 1, 0); },
         "SCX: out of bounds at 0x0 (+9007199254740992, length 3)"},
        {"position far beyond the end", [](ByteReader& r) { return r.require(1, 0xFFFFFFFFFFFFFFFFull); },
         "SCX: out of bounds at 0xffffffffffffffff (+1, length 3)"},
    };
    for (const auto& c : cases) {
        ByteReader reader(data, "SCX");
        const auto result = c.read(reader);
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error().message(), c.message) << c.what;
    }
}

// Seeking to the length itself is allowed and a zero-byte take there succeeds, but any byte beyond
// fails.
TEST(ByteReader, SeekToTheVeryEndIsAllowed) {
    const auto data = bytesOf({1, 2, 3});
    ByteReader reader(data);
    ASSERT_TRUE(reader.seek(3).has_value());
    EXPECT_EQ(reader.remaining(), 0u);
    ASSERT_TRUE(reader.take(0).has_value());
    EXPECT_EQ(reader.u8().error().message(), "binary: out of bounds at 0x3 (+1, length 3)");
}

TEST(ByteReader, FailedReadDoesNotMoveTheCursor) {
    const auto data = bytesOf({1, 2, 3});
    ByteReader reader(data);
    ASSERT_TRUE(reader.u8().has_value());
    // The failed four-byte read leaves the cursor after the first byte.
    ASSERT_FALSE(reader.u32().has_value());
    EXPECT_EQ(reader.offset(), 1u);
}

TEST(ByteReader, TakeIsAViewIntoTheSameBytes) {
    const auto data = bytesOf({9, 8, 7, 6});
    ByteReader reader(data);
    (void)reader.u8();
    const Bytes view = reader.take(2).value();
    // The view points into the caller's array, one byte in, not into a copy.
    EXPECT_EQ(view.data(), data.data() + 1);
    EXPECT_EQ(view.size(), 2u);
    EXPECT_EQ(reader.offset(), 3u);
}

TEST(ByteReader, TextDecodesWindows1252AndCstringCutsAtNulButConsumesAll) {
    const auto data = bytesOf({'a', 'b', 'c', 0, 'j', 'u', 'n', 'k', 0x80, 0xE9});
    ByteReader reader(data);
    // cstring stops the text at the NUL but moves past all eight bytes, so text() reads only the
    // last two.
    EXPECT_EQ(reader.cstring(8).value(), "abc");
    EXPECT_EQ(reader.offset(), 8u);
    EXPECT_EQ(reader.text(2).value(), "\u20AC\u00E9");
}

TEST(ByteReader, CountChecksLimitAndRemainingBytes) {
    std::vector<std::uint8_t> data(100);
    ByteReader reader(data, "RPAK");
    ASSERT_TRUE(reader.skip(16).has_value());
    // After skipping 16 of 100 bytes, 84 remain: 21 four-byte units fit exactly, while 22 need 88.
    EXPECT_EQ(reader.count(21, 4).value(), 21u);   // 84 bytes remain
    // Zero items fit whatever their size.
    EXPECT_EQ(reader.count(0, 1 << 30).value(), 0u);
    EXPECT_EQ(reader.count(22, 4).error().message(), "RPAK: impossible count 22 at 16");
    EXPECT_EQ(reader.count(10'000'001, 0).error().message(), "RPAK: impossible count 10000001 at 16");
    // kMaxCount itself passes; a unit size of zero skips the byte check.
    EXPECT_TRUE(reader.count(10'000'000, 0).has_value());
    // A product that would overflow 64 bits is still refused.
    EXPECT_FALSE(reader.count(5, 0x4000000000000000ull).has_value());
}

// Cuts the 12-byte record (u32, u16, six-byte name field) at every shorter length. Each cut must
// fail with a bounds message, because the name field's padding must be present as well.
TEST(ByteReader, EveryTruncationOfARecordFailsCleanly) {
    const auto data = bytesOf({1, 0, 0, 0, 2, 0, 'n', 'a', 'm', 'e', 0, 0});
    for (std::size_t length = 0; length < data.size(); ++length) {
        ByteReader reader(Bytes(data.data(), length), "REC");
        const auto result = [&]() -> Result<std::string> {
            TRY(reader.u32());
            TRY(reader.u16());
            return reader.cstring(6);
        }();
        ASSERT_FALSE(result.has_value()) << length;
        EXPECT_TRUE(result.error().message().starts_with("REC: out of bounds at 0x")) << result.error().message();
    }
    ByteReader full(data, "REC");
    (void)full.u32();
    (void)full.u16();
    // At full length the field reads up to its first NUL.
    EXPECT_EQ(full.cstring(6).value(), "name");
}

}  // namespace
}  // namespace velk
