/*
 * Tests SDAT encoding and parsing, MemoryFile streams, and vehicle save headers. The sample
 * function sets every container field, so round trips check flags, payload, remount packs and (for
 * type 2) unsaved records, and then re-encode byte for byte. The damaged-input cases build headers
 * and trailer words by hand, so each parser error message is tied to one fault in the layout.
 */
#include "engine/data/sdat.h"

#include <gtest/gtest.h>

#include "engine/data/legacy_text.h"
#include "engine/data/memory_file.h"
#include "engine/data/vehicle_save.h"

namespace velk {
namespace {

SdatContainer sample(std::uint8_t type) {
    SdatContainer container;
    container.type = type;
    container.flags = 0x5a;
    container.payload = {1, 2, 3, 4, 5};
    // The second path holds é in UTF-8, which the legacy encoding can represent. Ordinal 7 shows
    // that ordinals need not be consecutive.
    container.remountPacks = {{1, "cars/racers/rovuda.rpk"}, {7, "caf\xc3\xa9.rpk"}};
    // The empty kind 3 record is allowed, because only records with bytes must be kind 7.
    if (type == 2) container.unsaved = {{1, 7, {9, 9}}, {2, 3, {}}};
    return container;
}

TEST(Sdat, BothTypesRoundTripByteForByte) {
    for (const std::uint8_t type : {1, 2}) {
        const auto bytes = encodeSdat(sample(type));
        ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
        const auto parsed = parseSdat(*bytes);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
        EXPECT_EQ(parsed->type, type);
        EXPECT_EQ(parsed->flags, 0x5a);
        EXPECT_EQ(parsed->payload, sample(type).payload);
        EXPECT_EQ(parsed->remountPacks, sample(type).remountPacks);
        EXPECT_EQ(parsed->unsaved, sample(type).unsaved);
        // Re-encoding the parsed container must reproduce the original bytes exactly.
        EXPECT_EQ(encodeSdat(*parsed).value(), *bytes);
    }
}

TEST(Sdat, EmptyType2ContainerLayout) {
    SdatContainer empty;
    // The expected bytes are the header, then 0 unsaved records, 0 packs and T = 8: twenty bytes
    // with an empty payload.
    const std::vector<std::uint8_t> expected = {'S', 'D', 'A', 'T', 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0};
    EXPECT_EQ(encodeSdat(empty).value(), expected);
}

// Appends each word as a little-endian u32, which is how the trailer words are built for the cases
// below.
std::vector<std::uint8_t> withTail(std::vector<std::uint8_t> bytes, std::initializer_list<std::uint32_t> words) {
    for (const auto word : words) appendU32(bytes, word);
    return bytes;
}

TEST(Sdat, DamagedContainersFailWithTheirMessages) {
    const std::vector<std::uint8_t> head2 = {'S', 'D', 'A', 'T', 0, 1, 2, 0};
    const std::vector<std::uint8_t> head1 = {'S', 'D', 'A', 'T', 0, 1, 1, 0};
    // Builds one pack whose legacy string has length word 2 followed by "ab" with no NUL, and T
    // covers exactly those bytes.
    std::vector<std::uint8_t> badString = head2;
    appendU32(badString, 0);  // unsaved
    appendU32(badString, 1);  // one pack
    appendU32(badString, 1);
    appendU32(badString, 2);
    badString.push_back('a');
    badString.push_back('b');
    appendU32(badString, static_cast<std::uint32_t>(badString.size() - 8));
    // Builds a container with a single remount pack. For type 2, an unsaved count of 0 and a pack
    // count of 1 come first.
    const auto pack = [&](std::uint32_t ordinal, std::optional<std::string> path, std::uint8_t type = 2) {
        std::vector<std::uint8_t> out = type == 2 ? head2 : head1;
        if (type == 2) appendU32(out, 0);
        if (type == 2) appendU32(out, 1);
        appendU32(out, ordinal);
        (void)appendLegacyString(out, path);
        // T is measured before the type 1 pack count is appended, since T never includes the words
        // after it.
        appendU32(out, static_cast<std::uint32_t>(out.size() - 8));
        if (type == 1) appendU32(out, 1);
        return out;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"magic", {'S', 'D', 'A', 'X', 0, 1, 2, 0}, "Not SDAT"},
        {"short", {'S', 'D'}, "Not SDAT"},
        {"version", {'S', 'D', 'A', 'T', 1, 1, 2, 0}, "Unsupported SDAT version"},
        {"type", {'S', 'D', 'A', 'T', 0, 1, 3, 0}, "Unsupported SDAT type 3"},
        {"type 2 without trailer", head2, "Invalid SDAT type 2 trailer"},
        {"type 2 trailer below 8", withTail(withTail(head2, {0, 0}), {4}), "Invalid SDAT type 2 trailer"},
        {"type 2 trailer before the payload", withTail(withTail(head2, {0, 0}), {16}), "Invalid SDAT type 2 trailer"},
        {"type 1 trailer before the payload", withTail(head1, {4, 0}), "Invalid SDAT type 1 trailer"},
        {"records short of the trailer", withTail(head2, {0, 0, 0, 12}), "SDAT trailer size mismatch"},
        {"unknown kind with bytes", withTail(head2, {1, 1, 3, 4, 0xAB, 0, 24}), "Unknown non-empty SDAT resource kind 3"},
        {"impossible unsaved count", withTail(head2, {1000, 0, 8}), "SDAT: impossible count 1000 at 4"},
        {"null pack path", pack(1, std::nullopt), "Invalid SDAT remount pack"},
        {"ordinal 0", pack(0, "a"), "Invalid SDAT remount pack"},
        {"ordinal 65535", pack(65535, "a", 1), "Invalid SDAT remount pack"},
        {"string without NUL", badString, "SDAT string missing NUL"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseSdat(c.bytes);
        ASSERT_FALSE(parsed.has_value()) << c.what;
        EXPECT_EQ(parsed.error().message(), c.message) << c.what;
    }

    // encodeSdat does not check for repeated ordinals, but parsing its output does.
    SdatContainer duplicate = sample(1);
    duplicate.remountPacks[1].ordinal = 1;
    EXPECT_EQ(parseSdat(encodeSdat(duplicate).value()).error().message(), "Invalid SDAT remount pack");
}

TEST(Sdat, EncodingRefusesWhatTheFormatCannotHold) {
    SdatContainer container = sample(2);
    // The encoder refuses kind 4 with bytes, just as the parser would.
    container.unsaved.push_back({3, 4, {1}});
    EXPECT_EQ(encodeSdat(container).error().message(), "Unknown embedded SDAT resource");
    container = sample(2);
    container.type = 9;
    EXPECT_EQ(encodeSdat(container).error().message(), "Unsupported SDAT type");
    container = sample(2);
    container.remountPacks[0].path = "\xe2\x98\x83";  // a snowman
    EXPECT_EQ(encodeSdat(container).error().message(), "Character not representable in legacy encoding: \xe2\x98\x83");
}

TEST(Sdat, EveryTruncationFailsCleanly) {
    // Every strict prefix, from the empty buffer up to one byte short, must be refused with an
    // error.
    const auto bytes = encodeSdat(sample(2)).value();
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(parseSdat(Bytes(bytes.data(), length)).has_value()) << length;
    }
}

TEST(MemoryFile, WritesAndReadsBackValuesAndStrings) {
    MemoryFile file;
    // A new stream starts with 256 bytes of capacity.
    EXPECT_EQ(file.capacity(), 256u);
    ASSERT_TRUE(file.writeI32(-5).has_value());
    ASSERT_TRUE(file.writeF32(2.5f).has_value());
    // The count is 5 because é takes one byte in the legacy encoding: four bytes plus the NUL, the
    // same count as "name" gets in the ScriptFile test.
    EXPECT_EQ(file.writeString(std::string("caf\xc3\xa9")).value(), 5u);
    EXPECT_EQ(file.writeString(std::nullopt).value(), 0u);
    // The euro sign before the snowman is accepted, because the error names only the snowman.
    EXPECT_EQ(file.writeString(std::string("a\0b", 3)).error().message(), "Embedded NUL is not supported by legacy strings");
    EXPECT_EQ(file.writeString(std::string("\xe2\x82\xac\xe2\x98\x83")).error().message(),
              "Character not representable in legacy encoding: \xe2\x98\x83");

    MemoryFile reading(file.bytes());
    EXPECT_EQ(reading.readI32(), -5);
    EXPECT_EQ(reading.readF32(), 2.5f);
    EXPECT_EQ(reading.readString().value(), "caf\xc3\xa9");
    EXPECT_EQ(reading.readString().value(), std::nullopt);
    EXPECT_EQ(reading.readI32(), std::nullopt);  // past the end
    EXPECT_EQ(reading.readString().value(), std::nullopt);

    const std::vector<std::uint8_t> noNul = {2, 0, 0, 0, 'a', 'b'};
    // The length word promises two bytes, but no NUL follows them.
    EXPECT_EQ(MemoryFile(noNul).readString().error().message(), "MemoryFile string missing NUL");
}

TEST(MemoryFile, GrowsByDoublingUpToItsLimit) {
    MemoryFile file;
    // Writing 300 bytes past a 256-byte capacity doubles it to 512.
    ASSERT_TRUE(file.write(std::vector<std::uint8_t>(300)).has_value());
    EXPECT_EQ(file.capacity(), 512u);
    // Filling up to kLimit caps the capacity at the limit instead of doubling past it. One more
    // word then fails and leaves the length at kLimit.
    ASSERT_TRUE(file.write(std::vector<std::uint8_t>(MemoryFile::kLimit - 300)).has_value());
    EXPECT_EQ(file.capacity(), MemoryFile::kLimit);
    EXPECT_EQ(file.writeI32(1).error().message(), "MemoryFile exceeds limit");
    EXPECT_EQ(file.length(), MemoryFile::kLimit);
}

// Builds a vehicle save payload with the chassis reference 0x00010023 (pack ordinal 1, id 0x23).
// The adjusted position and rotation strings are written only when partVersion is 3 or more.
std::vector<std::uint8_t> vehiclePayload(std::uint32_t version, std::uint32_t partVersion) {
    std::vector<std::uint8_t> out;
    appendU32(out, VehicleSaveHeader::kMagic);
    appendU32(out, version);
    (void)appendLegacyString(out, std::string("Rovuda"));
    appendU32(out, 0x00010023);
    appendU32(out, partVersion);
    appendU32(out, 4);
    appendU32(out, 5);
    appendU32(out, 0x3f000000);  // 0.5
    appendU32(out, 0);
    if (partVersion >= 3) {
        (void)appendLegacyString(out, std::string("1,2,3"));
        (void)appendLegacyString(out, std::nullopt);
    }
    return out;
}

TEST(VehicleSave, ReadsTheHeaderAndResolvesTheChassis) {
    const auto header = parseVehicleSaveHeader(vehiclePayload(5, 3));
    ASSERT_TRUE(header.has_value()) << header.error().message();
    EXPECT_EQ(header->name, "Rovuda");
    EXPECT_EQ(header->chassis, 0x00010023u);
    EXPECT_EQ(header->wear, 0.5f);
    EXPECT_EQ(header->adjustedPosition, "1,2,3");
    EXPECT_EQ(header->adjustedRotation, std::nullopt);
    // With part version 2 the strings are absent and read as null.
    EXPECT_EQ(parseVehicleSaveHeader(vehiclePayload(5, 2))->adjustedPosition, std::nullopt);

    EXPECT_EQ(parseVehicleSaveHeader(vehiclePayload(4, 3)).error().message(), "Unsupported Vehicle save version 4");
    EXPECT_EQ(parseVehicleSaveHeader(std::vector<std::uint8_t>{1, 2, 3, 4}).error().message(), "Not a Vehicle save");
    EXPECT_EQ(parseVehicleSaveHeader(std::vector<std::uint8_t>{}).error().message(), "Not a Vehicle save");

    SdatContainer container;
    container.remountPacks = {{1, "cars/racers/rovuda.rpk"}};
    // Ordinal 1 in the high half resolves through remountPacks to the chassis pack, with the low
    // half 0x23 as its id.
    EXPECT_EQ(savedResourceLocation(container, header->chassis).value(), (ResourceLocation{"cars/racers/rovuda.rpk", 0x23}));
    // Both a missing pack ordinal 2 and the embedded high half 0xFFFF fail with the same message.
    EXPECT_EQ(savedResourceLocation(container, 0x00020023).error().message(),
              "Saved resource 0x20023 references an unsaved/dynamic or missing pack");
    EXPECT_EQ(savedResourceLocation(container, 0xFFFF0001).error().message(),
              "Saved resource 0xffff0001 references an unsaved/dynamic or missing pack");
}

}  // namespace
}  // namespace velk
