/*
 * Tests for parseScx and the three material helpers, built from SCX files written byte by byte in
 * memory. Version-3 files come from V3Material records laid out by writeV3Material. Version-4
 * files come from Chunk lists that v4File wraps in a header and a directory, with material, slot,
 * vertices, indices and palette building the payloads. Most failure checks go through failure(),
 * so each one also runs in the Checked mode. Truncation sweeps cut every prefix of a valid file
 * and expect either a parse or a message starting with "SCX" or "Not an INVO mesh".
 */
#include "engine/formats/scx_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/formats/test_bytes.h"

namespace velk {
namespace {

using testing::ByteWriter;
using Blob = std::vector<std::uint8_t>;

// Used both as a reflection value, which the parser turns into 0.5, and as a bone weight, which
// fails the file.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- Version 3 fixtures ------------------------------------------------------

struct V3Material {
    // The declared record length, counting its own four bytes; writeV3Material can only lay out
    // 56, 104 or 136.
    std::uint32_t size = 136;
    std::string name = "body";
    float diffuse[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Values above 1 come back as 1.0 and NaN comes back as 0.5, as
    // SmallRecordsHaveNoThirdUvSetAndAreNamedByPosition checks.
    float reflection = 0.4f;
    std::uint32_t flags = 0;
    std::uint16_t texture = 2;
    // 65535 leaves reflectionIndex empty in the parsed mesh.
    std::uint16_t reflectionIndex = 65535;
    std::uint16_t layer2 = 7;
    std::uint16_t selfIllum = 3;
    std::uint16_t channel = 1;
    std::uint16_t layer2Channel = 2;
    std::vector<std::array<float, 3>> positions = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    std::vector<std::uint32_t> indices = {0, 1, 2};
};

// Writes one record and then its geometry: the vertex count, the vertices, a triangle count
// (indices / 3, unlike version 4, which counts indices) and u32 indices.
void writeV3Material(ByteWriter& w, const V3Material& m) {
    const std::size_t start = w.size();
    w.u32(m.size);
    for (float c : m.diffuse) w.f32(c);
    // Pads the 4-byte size and 16 bytes of diffuse (20 bytes) out to offset 32, where reflection
    // starts.
    w.zeros(32 - (w.size() - start));
    // Fills bytes 32..56: reflection, 4 unused, flags at 40, texture at 44, 4 unused, reflection
    // index at 50, layer 2 at 52 and 2 pad bytes.
    w.f32(m.reflection).zeros(4).u32(m.flags).u16(m.texture).zeros(4).u16(m.reflectionIndex).u16(m.layer2).zeros(2);
    if (m.size > 56) {
        // Records larger than 56 bytes add the self-illumination index at 56, then the two
        // channels at 70 and 72, padded out to 104.
        w.u16(m.selfIllum).zeros(70 - 58).u16(m.channel).u16(m.layer2Channel);
        w.zeros(104 - (w.size() - start));
        // Only the 136-byte record carries a 32-byte zero-padded name. Smaller records are named
        // "material_<position>".
        if (m.size == 136) {
            w.text(m.name);
            w.zeros(32 - m.name.size());
        }
    }
    // Guards the fixture itself: any size other than 56, 104 or 136 is laid out wrongly, so such
    // records must be written by hand.
    ASSERT_EQ(w.size() - start, m.size);
    w.u32(static_cast<std::uint32_t>(m.positions.size()));
    std::uint32_t v = 0;
    for (const auto& p : m.positions) {
        // Each vertex takes 44 bytes in a 56-byte record and 64 bytes otherwise, because of the
        // 20-byte tail below.
        w.f32(p[0]).f32(p[1]).f32(p[2]);          // position
        w.f32(0).f32(1).f32(0);                   // normal
        w.f32(0.5f).f32(0.25f).f32(0.125f).f32(2);  // uv, uv2
        // The test expects red from bits 16–23, green from 8–15 and blue from 0–7. So 0xAA102030
        // gives 0x10, 0x20, 0x30, and adding v changes only blue (0x31, 0x32).
        w.u32(0xAA102030 + v);                    // colour, top byte unused
        // 8 unused bytes, then uv3 (3, 4), then 4 unused bytes. A 56-byte record has no uv3.
        if (m.size > 56) w.zeros(8).f32(3).f32(4).zeros(4);
        ++v;
    }
    w.u32(static_cast<std::uint32_t>(m.indices.size() / 3));
    for (std::uint32_t i : m.indices) w.u32(i);
}

// An 8-byte header followed by the records. The u32 zero written in the size slot ends the
// material list.
Blob v3File(const std::vector<V3Material>& materials, bool terminator = true) {
    ByteWriter w;
    w.text("INVO").u32(3);
    for (const auto& m : materials) writeV3Material(w, m);
    if (terminator) w.u32(0);
    return w.bytes;
}

// ---- Version 4 fixtures ------------------------------------------------------

struct Chunk {
    std::uint32_t type;
    Blob payload;
    std::uint32_t sizeAdjust = 0;  // subtracted from the written size, to make it lie
};

Blob v4File(const std::vector<Chunk>& chunks) {
    ByteWriter w;
    // A 12-byte header: magic, version and the number of directory entries.
    w.text("INVO").u32(4).u32(static_cast<std::uint32_t>(chunks.size()));
    // Payloads start after the directory of 8-byte (type, offset) entries. With one chunk the
    // directory spans 12..20 and the chunk starts at 20.
    std::size_t offset = w.size() + chunks.size() * 8;
    for (const auto& c : chunks) {
        w.u32(c.type).u32(static_cast<std::uint32_t>(offset));
        offset += 8 + c.payload.size();
    }
    for (const auto& c : chunks) {
        // Each chunk repeats its type, and its size counts its own 8-byte header. The directory
        // and chunk types must agree, and the size must be at least 8.
        w.u32(c.type).u32(static_cast<std::uint32_t>(8 + c.payload.size() - c.sizeAdjust)).append(c.payload);
    }
    return w.bytes;
}

struct Property {
    std::uint32_t id;
    Blob value;
};

// A material payload: type (5 unless given), flags and property count, then each property id
// followed by its raw value. The value's length is implied by the id alone.
Blob material(std::uint32_t flags, const std::vector<Property>& properties, std::uint32_t type = 5) {
    ByteWriter w;
    w.u32(type).u32(flags).u32(static_cast<std::uint32_t>(properties.size()));
    for (const auto& p : properties) w.u32(p.id).append(p.value);
    return w.bytes;
}

// The 28-byte texture slot: index, channel 1, tiling 3, scaleU, scaleV 4, offsetU, offsetV 0.25.
// Index 0xFFFFFFFF leaves the slot's index unset.
Blob slot(std::uint32_t index, float scaleU = 2, float offsetU = 0.5f) {
    return ByteWriter().u32(index).u32(1).u32(3).f32(scaleU).f32(4).f32(offsetU).f32(0.25f).bytes;
}

// The 32-byte zero-padded name carried by property 0x08000000.
Blob nameValue(std::string_view name) {
    ByteWriter w;
    w.text(name).zeros(32 - name.size());
    return w.bytes;
}

// Vertices with position and uv (flags 0x201) unless told otherwise.
Blob vertices(std::uint32_t count, std::uint32_t flags = 0x201) {
    // Bit 0x1 adds a 12-byte position (v, 2v, 0) and bit 0x200 a uv (0.5, v). Any other flag bits
    // are written with no data.
    ByteWriter w;
    w.u32(count).u32(flags);
    for (std::uint32_t v = 0; v < count; ++v) {
        w.f32(float(v)).f32(float(v * 2)).f32(0);
        if (flags & 0x200) w.f32(0.5f).f32(float(v));
    }
    return w.bytes;
}

// Unlike version 3, the count here is of indices, not triangles, and each index is a u16.
Blob indices(const std::vector<std::uint16_t>& values) {
    ByteWriter w;
    w.u32(static_cast<std::uint32_t>(values.size()));
    for (auto i : values) w.u16(i);
    return w.bytes;
}

// A leading u32 zero, then the bone count and the bone ids.
Blob palette(const std::vector<std::uint32_t>& bones) {
    ByteWriter w;
    w.u32(0).u32(static_cast<std::uint32_t>(bones.size()));
    for (auto b : bones) w.u32(b);
    return w.bytes;
}

// The message of a full parse's failure. A parse that only checks the
// geometry must succeed or fail exactly alike.
std::string failure(const Blob& bytes) {
    const auto result = parseScx(bytes);
    const auto checked = parseScx(bytes, ScxGeometry::Checked);
    EXPECT_EQ(checked.has_value(), result.has_value());
    // "(parsed)" is the marker for success, which tests compare against like any message.
    if (result) return "(parsed)";
    if (!checked) EXPECT_EQ(checked.error().message(), result.error().message());
    return result.error().message();
}

// ---- Version 3 ----------------------------------------------------------------

TEST(ScxV3, ReadsEveryFieldOfALargeRecordAndItsGeometry) {
    V3Material m;
    m.flags = 0x101;
    m.reflectionIndex = 4;
    // Flags 0x101 sets bits 0 and 8 of the version-3 flags, which are read back unchanged.
    const auto model = parseScx(v3File({m})).value();
    EXPECT_EQ(model.version, 3u);
    EXPECT_TRUE(model.warnings.empty());
    ASSERT_EQ(model.meshes.size(), 1u);
    const ScxMesh& mesh = model.meshes[0];
    EXPECT_EQ(mesh.name, "body");
    EXPECT_EQ(mesh.diffuse, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_FLOAT_EQ(mesh.reflectionStrength, 0.4f);
    EXPECT_EQ(mesh.materialFlags, 0x101u);
    EXPECT_EQ(mesh.textureIndex, 2u);
    EXPECT_EQ(mesh.reflectionIndex, 4u);
    EXPECT_EQ(mesh.layer2Index, 7u);
    EXPECT_EQ(mesh.selfIllumIndex, 3u);
    EXPECT_EQ(mesh.textureChannel, 1u);
    EXPECT_EQ(mesh.layer2Channel, 2u);
    EXPECT_EQ(mesh.positions, (std::vector<float>{0, 0, 0, 100, 0, 0, 0, 100, 0}));
    EXPECT_EQ(mesh.normals, (std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(mesh.uv, (std::vector<float>{0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f}));
    EXPECT_EQ(*mesh.uv2, (std::vector<float>{0.125f, 2, 0.125f, 2, 0.125f, 2}));
    EXPECT_EQ(*mesh.uv3, (std::vector<float>{3, 4, 3, 4, 3, 4}));
    // Three vertices with colours 0xAA102030, 0xAA102031 and 0xAA102032. The unused top byte 0xAA
    // never appears.
    EXPECT_EQ(*mesh.colors, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x10, 0x20, 0x31, 0x10, 0x20, 0x32}));
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_FALSE(mesh.materialType.has_value());
}

TEST(ScxV3, SmallRecordsHaveNoThirdUvSetAndAreNamedByPosition) {
    V3Material first;
    first.size = 56;
    first.reflection = kNaN;
    V3Material second;
    second.size = 104;
    second.reflection = 7.0f;
    second.selfIllum = 40000;  // only values below 32768 name a texture
    // Neither record is 136 bytes, so both get names by position. The 56-byte one also lacks uv3,
    // the channels and the self-illumination index.
    const auto model = parseScx(v3File({first, second})).value();
    ASSERT_EQ(model.meshes.size(), 2u);
    EXPECT_EQ(model.meshes[0].name, "material_0");
    EXPECT_EQ(model.meshes[1].name, "material_1");
    EXPECT_FALSE(model.meshes[0].uv3.has_value());
    EXPECT_TRUE(model.meshes[1].uv3.has_value());
    EXPECT_FALSE(model.meshes[0].selfIllumIndex.has_value());
    EXPECT_FALSE(model.meshes[0].textureChannel.has_value());
    EXPECT_FALSE(model.meshes[1].selfIllumIndex.has_value());
    EXPECT_FALSE(model.meshes[0].reflectionIndex.has_value());
    EXPECT_FLOAT_EQ(model.meshes[0].reflectionStrength, 0.5f);
    EXPECT_FLOAT_EQ(model.meshes[1].reflectionStrength, 1.0f);
}

TEST(ScxV3, TrailingBytesAfterTheTerminatorAreAWarning) {
    Blob bytes = v3File({V3Material{}});
    // Five bytes of 0xEE after the terminator: more than a size field's worth, yet only a warning.
    bytes.insert(bytes.end(), 5, 0xEE);
    const auto model = parseScx(bytes).value();
    EXPECT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.warnings, (std::vector<std::string>{"5 trailing bytes after material terminator"}));
}

TEST(ScxV3, EndOfFileWithoutTerminatorIsFineButAShortTailIsNot) {
    Blob bytes = v3File({V3Material{}}, false);
    EXPECT_EQ(parseScx(bytes).value().meshes.size(), 1u);
    // Two bytes after the last record are too short for the next size field, so the parse fails
    // instead of warning.
    bytes.push_back(0);
    bytes.push_back(0);
    EXPECT_EQ(failure(bytes), "SCX v3: truncated tail");
}

TEST(ScxV3, StructuralFaultsFailWithTheirMessages) {
    struct Case {
        const char* what;
        V3Material material;
        const char* message;
    };
    V3Material badSize;
    badSize.size = 60;
    V3Material outOfRange;
    outOfRange.indices = {0, 1, 3};
    V3Material notFinite;
    notFinite.positions[1][2] = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"record size", badSize, "SCX v3: unsupported material size 60"},
        {"index range", outOfRange, "SCX: index 3 exceeds vertex count"},
        {"position", notFinite, "SCX: non-finite position"},
    };
    for (const auto& c : cases) {
        ByteWriter w;
        w.text("INVO").u32(3);
        // The size-60 record is written by hand, because writeV3Material would assert on it. The
        // 4-byte size plus 56 zeros matches the declared length.
        if (c.material.size == 60) {
            w.u32(60).zeros(56);
        } else {
            writeV3Material(w, c.material);
        }
        EXPECT_EQ(failure(w.bytes), c.message) << c.what;
    }
}

TEST(ScxV3, EveryTruncationFailsCleanlyExceptAtAMaterialBoundary) {
    const Blob full = v3File({V3Material{}, V3Material{}});
    // The end of the first record's geometry, which is also where the second record's size field
    // begins.
    const std::size_t firstEnd = v3File({V3Material{}}, false).size();
    // The end of the second record's geometry, just before the 4-byte terminator.
    const std::size_t secondEnd = full.size() - 4;
    for (std::size_t length = 0; length < full.size(); ++length) {
        const auto result = parseScx(Blob(full.begin(), full.begin() + length));
        // Cutting exactly at a record boundary reads as a file without a terminator. Every other
        // prefix ends inside a field or record and must fail.
        if (length == 8 || length == firstEnd || length == secondEnd) {  // 8: a file without materials
            EXPECT_TRUE(result.has_value()) << length;
        } else {
            ASSERT_FALSE(result.has_value()) << length;
            const std::string& message = result.error().message();
            EXPECT_TRUE(message.starts_with("SCX") || message == "Not an INVO mesh") << length << ": " << message;
        }
    }
}

// ---- Header -------------------------------------------------------------------

TEST(ScxHeader, RejectsOtherFilesAndVersions) {
    EXPECT_EQ(failure(ByteWriter().text("INV").bytes), "Not an INVO mesh");
    EXPECT_EQ(failure(ByteWriter().text("OVNI").u32(3).bytes), "Not an INVO mesh");
    EXPECT_EQ(failure(ByteWriter().text("INVO").u32(5).bytes), "Unsupported SCX version 5");
    // The version field needs 4 bytes at offset 4 but the file has only 6, and the message gives
    // that offset, the read size and the file length.
    EXPECT_EQ(failure(ByteWriter().text("INVO").u16(3).bytes), "SCX: out of bounds at 0x4 (+4, length 6)");
}

TEST(ScxHeader, AFileWithoutGeometryIsAnEmptyPlaceholder) {
    // A version-3 file with only a terminator, a version-4 file with no chunks, and a material
    // with no geometry after it all give no meshes and one warning.
    for (const Blob& bytes : {v3File({}), v4File({}), v4File({{0, material(0, {})}})}) {
        const auto model = parseScx(bytes).value();
        EXPECT_TRUE(model.meshes.empty());
        EXPECT_EQ(model.warnings, (std::vector<std::string>{"Empty SCX placeholder: no geometry"}));
    }
}

// ---- Version 4 ----------------------------------------------------------------

TEST(ScxV4, ReadsMaterialPropertiesIntoTheMesh) {
    const Blob bytes = v4File({
        {0, material(0x10, {{0, {255, 0, 51, 255}},
                            {1, {1, 2, 3, 4}},
                            {0x01000001, ByteWriter().f32(0.75f).bytes},
                            {0x01000000, ByteWriter().f32(9).bytes},
                            {0x05000000, ByteWriter().u32(128).bytes},
                            {0x06000000, slot(4)},
                            {0x06000003, slot(5)},
                            {0x06000004, slot(0xFFFFFFFF)},
                            {0x06000005, slot(6)},
                            {0x06000007, slot(8)},
                            {0x06000002, slot(9)},
                            {0x08000000, nameValue("glass")}})},
        {4, vertices(3)},
        {5, indices({0, 1, 2})},
    });
    const auto model = parseScx(bytes).value();
    ASSERT_EQ(model.meshes.size(), 1u);
    const ScxMesh& mesh = model.meshes[0];
    EXPECT_EQ(mesh.name, "glass");
    EXPECT_EQ(mesh.materialType, 5u);
    EXPECT_EQ(mesh.materialFlags, 0x10u);
    EXPECT_EQ(mesh.diffuse, (std::array<float, 4>{1.0f, 0.0f, 0.2f, 1.0f}));
    EXPECT_FLOAT_EQ(mesh.reflectionStrength, 0.75f);
    EXPECT_EQ(mesh.alphaReference, 128u);
    EXPECT_EQ(mesh.textureIndex, 4u);
    ASSERT_TRUE(mesh.textureMap.has_value());
    EXPECT_EQ(mesh.textureMap->channel, 1u);
    EXPECT_EQ(mesh.textureMap->tiling, 3u);
    EXPECT_EQ(mesh.textureMap->scaleU, 2.0f);
    EXPECT_EQ(mesh.textureMap->scaleV, 4.0f);
    EXPECT_EQ(mesh.textureMap->offsetU, 0.5f);
    EXPECT_EQ(mesh.textureMap->offsetV, 0.25f);
    EXPECT_EQ(mesh.reflectionIndex, 5u);
    EXPECT_FALSE(mesh.illuminationIndex.has_value());
    EXPECT_EQ(mesh.selfIllumIndex, 6u);
    EXPECT_EQ(mesh.lightmapIndex, 8u);
    EXPECT_FALSE(mesh.mixIndex.has_value());
    EXPECT_FALSE(mesh.paintMask);
    // Every property above is consumed without a warning.
    EXPECT_TRUE(model.warnings.empty());
}

TEST(ScxV4, PositionAndUvOnlyGiveZeroNormalsAndNoOptionalSets) {
    const auto model = parseScx(v4File({{0, material(0, {})}, {4, vertices(3)}, {5, indices({2, 1, 0})}})).value();
    const ScxMesh& mesh = model.meshes.at(0);
    EXPECT_EQ(mesh.name, "material_0");
    // Without flag 0x40, normals are zero-filled to three floats per vertex, not left empty.
    EXPECT_EQ(mesh.normals, std::vector<float>(9, 0.0f));
    EXPECT_EQ(mesh.uv, (std::vector<float>{0.5f, 0, 0.5f, 1, 0.5f, 2}));
    EXPECT_EQ(mesh.positions, (std::vector<float>{0, 0, 0, 1, 2, 0, 2, 4, 0}));
    EXPECT_FALSE(mesh.uv2 || mesh.uv3 || mesh.colors);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{2, 1, 0}));
    EXPECT_EQ(mesh.diffuse, (std::array<float, 4>{0.6f, 0.65f, 0.7f, 1.0f}));
    EXPECT_EQ(mesh.textureIndex, kScxNoTexture);
    EXPECT_TRUE(mesh.boneIndices.empty());
}

TEST(ScxV4, ReadsEveryVertexAttributeInItsPlace) {
    // position, normal, colour, 4 skipped, uv, uv2, uv3, 12 skipped
    const std::uint32_t flags = 0x1 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x40000;
    ByteWriter w;
    w.u32(1).u32(flags);
    w.f32(1).f32(2).f32(3).f32(0).f32(0).f32(1).u32(0xFF405060).zeros(4);
    w.f32(0.1f).f32(0.2f).f32(0.3f).f32(0.4f).f32(0.5f).f32(0.6f).zeros(12);
    const auto model =
        parseScx(v4File({{0, material(0, {})}, {4, w.bytes}, {5, indices({0, 0, 0})}})).value();
    const ScxMesh& mesh = model.meshes.at(0);
    EXPECT_EQ(mesh.positions, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(mesh.normals, (std::vector<float>{0, 0, 1}));
    // 0xFF405060 keeps 0x40, 0x50, 0x60. The top byte is dropped, as in version 3.
    EXPECT_EQ(*mesh.colors, (std::vector<std::uint8_t>{0x40, 0x50, 0x60}));
    EXPECT_EQ(mesh.uv, (std::vector<float>{0.1f, 0.2f}));
    EXPECT_EQ(*mesh.uv2, (std::vector<float>{0.3f, 0.4f}));
    EXPECT_EQ(*mesh.uv3, (std::vector<float>{0.5f, 0.6f}));
}

TEST(ScxV4, SkinnedVerticesGetTheRemainingWeightAndThePalette) {
    // One explicit weight (bit 2) and bone indices (bit 5).
    ByteWriter w;
    w.u32(3).u32(0x1 | 0x4 | 0x20);
    // Per vertex: a position, one explicit weight 0.25 and four bone index bytes. The 9s sit in
    // the zero-weight slots, so they are never checked against the two-entry palette.
    for (int v = 0; v < 3; ++v) w.f32(float(v)).f32(0).f32(0).f32(0.25f).u8(1).u8(0).u8(9).u8(9);
    const auto model = parseScx(v4File({{0, material(0, {})},
                                        {3, palette({40, 41})},
                                        {4, w.bytes},
                                        {5, indices({0, 1, 2})}}))
                           .value();
    const ScxMesh& mesh = model.meshes.at(0);
    EXPECT_EQ(mesh.bonePalette, (std::vector<std::uint32_t>{40, 41}));
    // The missing weight is 1 − 0.25 = 0.75, and slots beyond the explicit weights plus one are
    // zero.
    EXPECT_EQ(std::vector<float>(mesh.boneWeights.begin(), mesh.boneWeights.begin() + 4),
              (std::vector<float>{0.25f, 0.75f, 0, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(mesh.boneIndices.begin(), mesh.boneIndices.begin() + 4),
              (std::vector<std::uint8_t>{1, 0, 9, 9}));
    // Weights are stored as four per vertex whatever the file holds: 3 vertices × 4 = 12.
    EXPECT_EQ(mesh.boneWeights.size(), 12u);
}

TEST(ScxV4, ASecondVertexBlockStartsASecondMeshOfTheSameMaterial) {
    const auto model = parseScx(v4File({{0, material(7, {{0x08000000, nameValue("wheel")}, {0x06000000, slot(2)}})},
                                        {4, vertices(3)},
                                        {5, indices({0, 1, 2})},
                                        {2, ByteWriter().u32(0).u32(5).u32(6).bytes},
                                        {4, vertices(4)},
                                        {5, indices({3, 2, 1})}}))
                           .value();
    ASSERT_EQ(model.meshes.size(), 2u);
    for (const auto& mesh : model.meshes) {
        EXPECT_EQ(mesh.name, "wheel");
        EXPECT_EQ(mesh.materialFlags, 7u);
        EXPECT_EQ(mesh.textureIndex, 2u);
    }
    EXPECT_EQ(model.meshes[1].vertexCount(), 4u);
    // Index 3 is valid here because the second mesh has its own count of 4 vertices.
    EXPECT_EQ(model.meshes[1].indices, (std::vector<std::uint32_t>{3, 2, 1}));
}

TEST(ScxV4, GroupChunksOpenMeshesOnlyWhenTheDirectoryStartsWithOne) {
    const auto grouped =
        parseScx(v4File({{1, {}}, {4, vertices(3)}, {5, indices({0, 1, 2})}, {1, {}}, {4, vertices(3)},
                         {5, indices({0, 1, 2})}}))
            .value();
    ASSERT_EQ(grouped.meshes.size(), 2u);
    EXPECT_EQ(grouped.meshes[0].name, "material_0");
    EXPECT_EQ(grouped.meshes[1].name, "material_1");
    EXPECT_FALSE(grouped.meshes[0].materialType.has_value());

    // Here a material chunk comes first, so the type-1 chunk opens nothing and the vertices still
    // belong to the material's single mesh.
    const auto ignored = parseScx(v4File({{0, material(0, {})}, {1, {}}, {4, vertices(3)}, {5, indices({0, 1, 2})}}));
    EXPECT_EQ(ignored.value().meshes.size(), 1u);
}

TEST(ScxV4, MixLayerStandsInForAMissingMainTexture) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::vector<Property> properties;
        std::uint32_t texture;
        bool paintMask;
    };
    const std::vector<Case> cases = {
        {"mix alone paints", 0, {{0x06000001, slot(3)}}, 3, true},
        {"bit 29 exempts", 1u << 29, {{0x06000001, slot(3)}}, 3, false},
        {"bit 30 exempts", 1u << 30, {{0x06000001, slot(3)}}, 3, false},
        {"later main replaces", 0, {{0x06000001, slot(3)}, {0x06000000, slot(1)}}, 1, false},
        {"earlier main stays", 0, {{0x06000000, slot(1)}, {0x06000001, slot(3)}}, 1, false},
    };
    for (const auto& c : cases) {
        const auto model =
            parseScx(v4File({{0, material(c.flags, c.properties)}, {4, vertices(3)}, {5, indices({0, 1, 2})}}));
        ASSERT_TRUE(model.has_value()) << c.what;
        const ScxMesh& mesh = model->meshes.at(0);
        EXPECT_EQ(mesh.textureIndex, c.texture) << c.what;
        EXPECT_EQ(mesh.paintMask, c.paintMask) << c.what;
        EXPECT_EQ(mesh.mixIndex, 3u) << c.what;
    }
}

TEST(ScxV4, UnusedChunksAndShadingPropertiesAreWarnings) {
    // The same unsupported property and chunk type each appear twice but warn once. The second
    // material has no geometry, so it adds no mesh.
    const auto model = parseScx(v4File({{0, material(0, {{0x07000000, {1, 2, 3, 4}}})},
                                        {9, {1, 2, 3}},
                                        {4, vertices(3)},
                                        {9, {}},
                                        {5, indices({0, 1, 2})},
                                        {0, material(0, {{0x07000000, {1, 2, 3, 4}}})}}))
                           .value();
    EXPECT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.warnings,
              (std::vector<std::string>{"Material property 0x7000000: value read, shading semantics not implemented",
                                        "Chunk type 9: unsupported payload"}));
}

TEST(ScxV4, StructuralFaultsFailWithTheirMessages) {
    ByteWriter conflicting;
    // Bits 0x4 and 0x8 both ask for explicit weights, so the two cannot be combined.
    conflicting.u32(1).u32(0x1 | 0x4 | 0x8).zeros(12);
    ByteWriter badWeight;
    badWeight.u32(1).u32(0x1 | 0x4 | 0x20).zeros(12).f32(kNaN).zeros(4);
    ByteWriter badBone;  // two explicit weights: indices 0..2 are checked, the fourth is not
    // With two explicit weights the first three bone indices are checked against the palette.
    // Index 2 in a palette of two fails, while the 200 in the fourth slot is never looked at.
    badBone.u32(1).u32(0x1 | 0x8 | 0x20).zeros(12).f32(0.5f).f32(0.25f).u8(0).u8(1).u8(2).u8(200);
    ByteWriter lastBoneUnchecked;
    lastBoneUnchecked.u32(1).u32(0x1 | 0x8 | 0x20).zeros(12).f32(0.5f).f32(0.25f).u8(0).u8(1).u8(1).u8(200);
    const Blob tri = indices({0, 1, 2});
    const Blob mat = material(0, {});
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"alpha reference", {{0, material(0, {{0x05000000, ByteWriter().u32(256).bytes}})}},
         "SCX v4: alpha reference exceeds 255"},
        {"unknown property", {{0, material(0, {{0x09000000, {}}})}}, "SCX v4: unknown material entry 0x9000000"},
        {"empty palette", {{0, mat}, {3, palette({})}}, "SCX v4: empty bone palette"},
        {"vertices first", {{4, vertices(3)}}, "SCX v4: vertices before mesh"},
        {"indices first", {{5, tri}}, "SCX v4: indices before mesh"},
        {"unknown vertex bit", {{0, mat}, {4, vertices(0, 0x1001)}}, "SCX v4: unsupported vertex flags 0x1001"},
        {"no position", {{0, mat}, {4, vertices(0, 0x200)}}, "SCX v4: unsupported vertex flags 0x200"},
        {"bone flags", {{0, mat}, {4, conflicting.bytes}}, "SCX v4: conflicting bone influence flags"},
        {"skin without palette", {{0, mat}, {4, vertices(0, 0x21)}}, "SCX v4: skin vertices without bone palette"},
        {"weight", {{0, mat}, {3, palette({1})}, {4, badWeight.bytes}}, "SCX v4: non-finite bone weight"},
        {"bone index", {{0, mat}, {3, palette({1, 2})}, {4, badBone.bytes}}, "SCX v4: bone index outside palette"},
        {"no indices", {{0, mat}, {4, vertices(3)}}, "SCX v4: incomplete mesh group"},
        {"no vertices", {{0, mat}, {5, tri}, {0, mat}}, "SCX v4: incomplete mesh group"},
        {"overrun", {{0, mat}, {4, vertices(3)}, {5, tri, 2}}, "SCX v4: chunk overrun"},
        {"incomplete triangle", {{0, mat}, {4, vertices(3)}, {5, indices({0, 1})}}, "SCX: incomplete triangle"},
        {"index", {{0, mat}, {4, vertices(3)}, {5, indices({0, 1, 3})}}, "SCX: index 3 exceeds vertex count"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(v4File(c.chunks)), c.message) << c.what;

    // A palette of three makes indices 0, 1, 1 valid. The unchecked 200 in the fourth slot still
    // lets the file parse.
    EXPECT_EQ(failure(v4File({{0, mat}, {3, palette({1, 2, 3})}, {4, lastBoneUnchecked.bytes}, {5, indices({0, 0, 0})}})),
              "(parsed)");
}

TEST(ScxV4, ChunkHeadersMustMatchTheDirectory) {
    Blob mismatch = v4File({{0, material(0, {})}});
    // Byte 12 is the low byte of the first directory entry's type.
    mismatch[12] = 2;  // directory says type 2, the chunk says 0
    EXPECT_EQ(failure(mismatch), "SCX v4: directory type mismatch");

    Blob tooSmall = v4File({{9, {}}});
    // Byte 24 is the low byte of the chunk's own size, which starts at 20. A size of 7 is smaller
    // than the chunk's 8-byte header.
    tooSmall[24] = 7;  // chunk size below its own header
    EXPECT_EQ(failure(tooSmall), "SCX v4: invalid chunk size");

    Blob beyond = v4File({{9, {1, 2, 3, 4}}});
    beyond[24] = 40;  // the chunk claims more bytes than the file holds
    // The chunk at 0x14 (20) claims 40 bytes, but the file ends at 32 (12 header + 8 directory + 8
    // chunk header + 4 payload).
    EXPECT_EQ(failure(beyond), "SCX: out of bounds at 0x14 (+40, length 32)");
}

TEST(ScxV4, ImpossibleCountsFailBeforeAnyAllocation) {
    const Blob mat = material(0, {});
    struct Case {
        const char* what;
        Blob bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"directory", ByteWriter().text("INVO").u32(4).u32(0xFFFFFFFF).bytes, "SCX: impossible count 4294967295 at 12"},
        {"vertices", v4File({{0, mat}, {4, ByteWriter().u32(10'000'001).u32(1).bytes}}),
         "SCX: impossible count 10000001 at 64"},
        {"vertices beyond the file", v4File({{0, mat}, {4, ByteWriter().u32(2).u32(1).zeros(12).bytes}}),
         "SCX: impossible count 2 at 64"},
        {"indices", v4File({{0, mat}, {4, vertices(0)}, {5, ByteWriter().u32(3).u16(0).bytes}}),
         "SCX: impossible count 3 at 84"},
        {"properties", v4File({{0, ByteWriter().u32(0).u32(0).u32(1000).bytes}}), "SCX: impossible count 1000 at 40"},
        {"palette", v4File({{3, ByteWriter().u32(0).u32(2).u32(0).bytes}}), "SCX: impossible count 2 at 36"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.bytes), c.message) << c.what;

    ByteWriter v3;
    v3.text("INVO").u32(3);
    writeV3Material(v3, V3Material{});
    // Cuts the file right after the 136-byte record, dropping its geometry, so the vertex count
    // written next lands at offset 144 and claims data that is not there.
    v3.bytes.resize(8 + 136);
    v3.u32(0x00FFFFFF);
    EXPECT_EQ(failure(v3.bytes), "SCX: impossible count 16777215 at 148");
}

TEST(ScxV4, EveryTruncationFailsCleanly) {
    // Per vertex, 44 bytes: position, one weight, four bone indices, normal, colour, uv. The bone
    // indices 0 and 1 in the two weighted slots stay inside the two-entry palette.
    ByteWriter skinned;  // position, one weight, bone indices, normal, colour, uv
    skinned.u32(3).u32(0x1 | 0x4 | 0x20 | 0x40 | 0x80 | 0x200);
    for (int v = 0; v < 3; ++v) {
        skinned.f32(float(v)).f32(1).f32(2).f32(0.5f).u8(0).u8(1).u8(0).u8(0).f32(0).f32(1).f32(0).u32(0xFFFFFF);
        skinned.f32(0.25f).f32(0.75f);
    }
    const Blob full = v4File({{0, material(0, {{0x06000000, slot(1)}, {0x08000000, nameValue("x")}})},
                              {3, palette({1, 2})},
                              {4, skinned.bytes},
                              {5, indices({0, 1, 2})}});
    ASSERT_EQ(failure(full), "(parsed)");
    // Unlike version 3, no cut point can succeed, because the directory written up front always
    // names a chunk that reaches past the cut.
    for (std::size_t length = 0; length < full.size(); ++length) {
        const auto result = parseScx(Blob(full.begin(), full.begin() + length));
        ASSERT_FALSE(result.has_value()) << length;
        const std::string& message = result.error().message();
        EXPECT_TRUE(message.starts_with("SCX") || message == "Not an INVO mesh") << length << ": " << message;
    }
}

// ---- Material helpers ------------------------------------------------------------

TEST(ScxMaterial, AlphaUseThresholdAndPaintMaskFollowVersionAndFlags) {
    struct Case {
        const char* what;
        std::uint32_t version;
        std::uint32_t flags;
        std::optional<std::uint32_t> alphaReference;
        bool paintMark;
        bool alphaUsable;
        float threshold;
        bool paintMasked;
    };
    // Version 3 always tests alpha at 56/255, and its texture alpha counts only with flag bit 0.
    // Version 4 uses 0.5 unless bit 29 is set, and then alphaReference/255, or 56/255 when there
    // is none. Version-3 paint masking needs bit 8 without bit 0.
    const std::vector<Case> cases = {
        {"v3 plain", 3, 0, {}, false, false, 56.0f / 255, false},
        {"v3 alpha flag", 3, 1, {}, false, true, 56.0f / 255, false},
        {"v3 bit 8 without alpha", 3, 0x100, {}, false, false, 56.0f / 255, true},
        {"v3 bit 8 with alpha", 3, 0x101, {}, false, true, 56.0f / 255, false},
        {"v4 plain", 4, 0, {}, false, true, 0.5f, false},
        {"v4 bit 29", 4, 1u << 29, {}, false, true, 56.0f / 255, false},
        {"v4 reference", 4, 1u << 29, 200u, false, true, 200.0f / 255, false},
        {"v4 paint mark", 4, 0, {}, true, true, 0.5f, true},
    };
    for (const auto& c : cases) {
        ScxMesh mesh;
        mesh.materialFlags = c.flags;
        mesh.alphaReference = c.alphaReference;
        mesh.paintMask = c.paintMark;
        EXPECT_EQ(scxTextureAlphaUsable(c.version, mesh), c.alphaUsable) << c.what;
        EXPECT_FLOAT_EQ(scxAlphaTestThreshold(c.version, mesh), c.threshold) << c.what;
        EXPECT_EQ(scxPaintMasked(c.version, mesh), c.paintMasked) << c.what;
    }
}

}  // namespace
}  // namespace velk
