/*
 * Table tests for the two functions of map_material. The first builds an upward triangle and lets
 * each case edit it. It compares mapMaterial's result with a default MapMaterial changed by the
 * case's expect function, so a case lists only the fields it expects to differ. The second writes
 * small DDS files with a local header writer. It checks the mode ddsAlphaMode reports for
 * compressed, 32-bit and invalid inputs.
 */
#include "engine/world/map_material.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/base/byte_writer.h"

namespace velk::world {
namespace {

// One upward triangle, its normals as given.
ScxMesh triangle(float normalY = 1) {
    // The face normal of (0,0,0), (0,0,100), (100,0,0) points along +y; normalY −1 turns the
    // vertex normals against it.
    ScxMesh mesh;
    mesh.positions = {0, 0, 0, 0, 0, 100, 100, 0, 0};
    mesh.normals = {0, normalY, 0, 0, normalY, 0, 0, normalY, 0};
    mesh.indices = {0, 1, 2};
    return mesh;
}

TEST(MapMaterial, DecisionsPerScxFieldCombination) {
    // edit runs on a fresh triangle and expect runs on a default material, so a case whose
    // functions do nothing expects pure defaults.
    struct Case {
        const char* name;
        std::uint32_t version;
        std::function<void(ScxMesh&)> edit;
        std::optional<AlphaMode> main, layer2;
        MapMaterialOptions options;
        std::function<void(MapMaterial&)> expect;  // applied to the defaults
    };
    // The ground-overlay case gets Front sides from opacity 0.5 plus an upward face. The wall case
    // moves the triangle into the x-y plane, so its normal lies along z and it stays double-sided.
    // Cutout without the version-3 flag and night on version 3 expect no change at all.
    const Case cases[] = {
        {"plain", 4, [](ScxMesh&) {}, std::nullopt, std::nullopt, {}, [](MapMaterial&) {}},
        {"vertex colours", 3, [](ScxMesh& m) { m.colors = std::vector<std::uint8_t>(9, 200); }, std::nullopt, std::nullopt, {},
         [](MapMaterial& m) { m.vertexColors = true; }},
        {"lightmap with a second UV set", 4,
         [](ScxMesh& m) { m.lightmapIndex = 2; m.uv2 = std::vector<float>(6, 0); }, std::nullopt, std::nullopt, {},
         [](MapMaterial& m) { m.lightmap = 2u; m.staticShadow = false; }},
        {"lightmap without UVs is ignored", 4, [](ScxMesh& m) { m.lightmapIndex = 2; }, std::nullopt, std::nullopt, {},
         [](MapMaterial&) {}},
        {"translucent ground overlay", 4, [](ScxMesh& m) { m.diffuse[3] = 0.5f; }, std::nullopt, std::nullopt, {},
         [](MapMaterial& m) { m.opacity = 0.5; m.transparent = true; m.depthWrite = false; m.sides = FaceSides::Front; }},
        {"translucent wall stays two-sided", 4, [](ScxMesh& m) { m.diffuse[3] = 0.5f; m.positions = {0, 0, 0, 0, 100, 0, 100, 0, 0}; },
         std::nullopt, std::nullopt, {},
         [](MapMaterial& m) { m.opacity = 0.5; m.transparent = true; m.depthWrite = false; }},
        {"back-face option, agreeing normals", 4, [](ScxMesh&) {}, std::nullopt, std::nullopt, {.backFaceCulling = true},
         [](MapMaterial& m) { m.sides = FaceSides::Front; }},
        {"back-face option, opposed normals", 4, [](ScxMesh& m) { m = triangle(-1); }, std::nullopt, std::nullopt,
         {.backFaceCulling = true}, [](MapMaterial&) {}},
        {"cutout texture, version 4", 4, [](ScxMesh& m) { m.alphaReference = 128; }, AlphaMode::Cutout, std::nullopt, {},
         [](MapMaterial& m) { m.alphaTest = static_cast<double>(128.0f / 255.0f); }},
        {"cutout texture, version 3 without the alpha flag", 3, [](ScxMesh&) {}, AlphaMode::Cutout, std::nullopt, {},
         [](MapMaterial&) {}},
        {"blend texture keeps an opaque map mesh opaque", 4, [](ScxMesh&) {}, AlphaMode::Blend, std::nullopt, {},
         [](MapMaterial&) {}},
        {"second layer with alpha", 3, [](ScxMesh& m) { m.layer2Index = 1; }, std::nullopt, AlphaMode::Blend, {},
         [](MapMaterial& m) { m.layer2Overlay = true; }},
        {"opaque second layer is dropped", 3, [](ScxMesh& m) { m.layer2Index = 1; }, std::nullopt, AlphaMode::Opaque, {},
         [](MapMaterial&) {}},
        {"night, own self-illumination", 4, [](ScxMesh& m) { m.selfIllumIndex = 3; }, std::nullopt, std::nullopt,
         {.nightGroup = true, .modelHasSelfIllumination = true}, [](MapMaterial& m) { m.emission = Emission::SelfIllumination; }},
        {"night, no self-illumination in the model", 4, [](ScxMesh&) {}, std::nullopt, std::nullopt, {.nightGroup = true},
         [](MapMaterial& m) { m.emission = Emission::Diffuse; }},
        {"night, version 3 glows not", 3, [](ScxMesh&) {}, std::nullopt, std::nullopt, {.nightGroup = true},
         [](MapMaterial&) {}},
        {"distance cut-off", 4, [](ScxMesh&) {}, std::nullopt, std::nullopt, {.distanceCutoff = true},
         [](MapMaterial& m) { m.distanceCutoff = true; }},
    };
    // Each case starts from its own mesh so that one case's edits cannot reach the next.
    for (const Case& c : cases) {
        ScxMesh mesh = triangle();
        c.edit(mesh);
        MapMaterial expected;
        c.expect(expected);
        const MapMaterial chosen = mapMaterial(c.version, mesh, c.main, c.layer2, c.options);
        EXPECT_EQ(chosen, expected) << c.name;
    }
}

// A DDS header of the given size and format, then the data.
std::vector<std::uint8_t> dds(std::uint32_t width, std::uint32_t height, std::uint32_t fourCc, std::uint32_t bits,
                              std::uint32_t alphaMask, const std::vector<std::uint8_t>& data) {
    // Writes fields where ddsAlphaMode reads them: height at offset 12, width at 16, zeros up to
    // 76, the FourCC at 84, the bit count at 88, and the alpha mask at 104. The flags word depends
    // on whether a FourCC is given. Zeros fill up to byte 128, where the data starts.
    ByteWriter out;
    out.ascii("DDS ");
    out.u32(124);
    out.u32(0);
    out.u32(height);
    out.u32(width);
    out.zeros(76 - 20);
    out.u32(32);
    out.u32(fourCc ? 4 : 0x41);
    out.u32(fourCc);
    out.u32(bits);
    out.u32(0x00FF0000);
    out.u32(0x0000FF00);
    out.u32(0x000000FF);
    out.u32(alphaMask);
    out.zeros(128 - 108);
    out.raw(data);
    return out.take();
}

// Four bytes per pixel: three fixed colour bytes, then alphaOf(i) as the fourth.
std::vector<std::uint8_t> bgra(std::uint32_t pixels, auto&& alphaOf) {
    std::vector<std::uint8_t> data;
    for (std::uint32_t i = 0; i < pixels; ++i) data.insert(data.end(), {10, 20, 30, alphaOf(i)});
    return data;
}

TEST(MapMaterial, DdsAlphaModes) {
    constexpr std::uint32_t kDxt1 = 0x31545844, kDxt5 = 0x35545844;
    // DXT1: c0 ≤ c1 and code 3 is a clear texel.
    std::vector<std::uint8_t> holes;
    // Each block has endpoint bytes that make c0 smaller than c1, then four code bytes: 0xFF sets
    // all 16 codes to 3 (clear) and 0x00 sets them to 0 (full). With 4 clear blocks, 64 of 256
    // texels are clear, which is 25% clear and 75% full, so the result is Cutout.
    for (int b = 0; b < 16; ++b) {
        const bool clear = b < 4;  // a quarter of the blocks fully clear
        holes.insert(holes.end(), {0x00, 0x10, 0x00, 0x20});
        for (int i = 0; i < 4; ++i) holes.push_back(clear ? 0xFF : 0x00);
    }
    // c0 == c1 would allow clear texels, but every code is 0, so all 256 count as full.
    const std::vector<std::uint8_t> solidDxt1(8 * 16, 0);  // c0 == c1 == 0 but codes 0
    std::vector<std::uint8_t> dxt5Partial;
    // Endpoints 200 and 100 with all codes 0 give every texel alpha 200, which is partial and
    // therefore Blend.
    for (int b = 0; b < 16; ++b) dxt5Partial.insert(dxt5Partial.end(), {200, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // In the 32-bit cases, every fourth pixel clear (16 of 64) gives Cutout, and 1 clear of 64 is
    // under 2% and gives Blend. A zero alpha mask is opaque despite zero alphas. 200 bytes of 7
    // fail the magic, and width 20000 exceeds 16384.
    const std::tuple<const char*, std::vector<std::uint8_t>, AlphaMode> cases[] = {
        {"DXT1 with holes", dds(16, 16, kDxt1, 0, 0, holes), AlphaMode::Cutout},
        {"DXT1 solid", dds(16, 16, kDxt1, 0, 0, solidDxt1), AlphaMode::Opaque},
        {"DXT5 partial alpha", dds(16, 16, kDxt5, 0, 0, dxt5Partial), AlphaMode::Blend},
        {"32-bit cutout", dds(8, 8, 0, 32, 0xFF000000, bgra(64, [](std::uint32_t i) -> std::uint8_t { return i % 4 ? 255 : 0; })),
         AlphaMode::Cutout},
        {"32-bit a few clear", dds(8, 8, 0, 32, 0xFF000000, bgra(64, [](std::uint32_t i) -> std::uint8_t { return i == 0 ? 0 : 255; })),
         AlphaMode::Blend},
        {"32-bit no alpha mask", dds(8, 8, 0, 32, 0, bgra(64, [](std::uint32_t) -> std::uint8_t { return 0; })), AlphaMode::Opaque},
        {"not a DDS", std::vector<std::uint8_t>(200, 7), AlphaMode::Opaque},
        {"too wide", dds(20000, 4, kDxt1, 0, 0, holes), AlphaMode::Opaque},
    };
    for (const auto& [name, bytes, expected] : cases) {
        EXPECT_EQ(ddsAlphaMode(bytes), expected) << name;
    }
}

}  // namespace
}  // namespace velk::world
