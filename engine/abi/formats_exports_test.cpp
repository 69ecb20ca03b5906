/*
 * Feeds hand-built SCX, PTX, TGA, DDS and texture list bytes to the format exports and checks the
 * binary and JSON answers byte for byte, along with the failure messages left in the result
 * buffer.
 */
#include "engine/abi/formats_exports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/formats/test_bytes.h"

namespace {

using velk::testing::ByteWriter;

std::vector<std::uint8_t> result() {
    return {velk_result_data(), velk_result_data() + velk_result_size()};
}

std::string resultText() {
    const auto bytes = result();
    return {bytes.begin(), bytes.end()};
}

std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, &bytes[at], 4);
    return value;
}

TEST(FormatsExports, ScxPackageHoldsJsonThenAlignedArrays) {
    ByteWriter w;
    const std::vector<std::uint8_t> material = ByteWriter().u32(2).u32(0x100).u32(0).bytes;
    ByteWriter vertices;
    vertices.u32(3).u32(0x81);  // position and colour
    for (int v = 0; v < 3; ++v) vertices.f32(float(v)).f32(1).f32(2).u32(0x00112233);
    const std::vector<std::uint8_t> indices = ByteWriter().u32(3).u16(0).u16(2).u16(1).bytes;
    w.text("INVO").u32(4).u32(3);
    // The first section starts after 12 bytes of magic, version and count and three 8-byte id and
    // offset pairs; each section opens with its id and a size that counts its own 8 bytes, as 20
    // does for the 12 material bytes.
    const std::uint32_t first = 12 + 24;
    w.u32(0).u32(first).u32(4).u32(first + 8 + 12).u32(5).u32(first + 8 + 12 + 8 + std::uint32_t(vertices.size()));
    w.u32(0).u32(20).append(material);
    w.u32(4).u32(8 + std::uint32_t(vertices.size())).append(vertices.bytes);
    w.u32(5).u32(8 + std::uint32_t(indices.size())).append(indices);

    ASSERT_EQ(velk_scx_parse(w.bytes.data(), std::uint32_t(w.size())), VELK_OK) << resultText();
    const auto package = result();
    const std::uint32_t jsonLength = u32At(package, 0);
    const std::string json(package.begin() + 4, package.begin() + 4 + jsonLength);
    // The blob starts where the JSON ends, rounded up to a multiple of 4, matching the padding in
    // velk_scx_parse.
    const std::size_t blob = (4 + jsonLength + 3) & ~std::size_t{3};
    EXPECT_NE(json.find("\"version\":4"), std::string::npos);
    EXPECT_NE(json.find("\"materialType\":2"), std::string::npos);
    EXPECT_NE(json.find("\"alphaTest\":0.5"), std::string::npos);
    // positions first: 9 floats at 0; normals 9 at 36; uv 6 at 72; colours 9 bytes at 96, then indices at 108
    EXPECT_NE(json.find("\"positions\":[0,9]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"uv2\":null"), std::string::npos);
    EXPECT_NE(json.find("\"colors\":[96,9]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"indices\":[108,3]"), std::string::npos) << json;
    float y;
    std::memcpy(&y, &package[blob + 4 * 4], 4);  // second vertex, y
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(package[blob + 96], 0x11);
    // The u16 indices 0, 2, 1 come back widened to u32, so the second one sits 4 bytes into the
    // index array.
    EXPECT_EQ(u32At(package, blob + 108 + 4), 2u);
}

TEST(FormatsExports, FailuresLeaveTheMessage) {
    const std::uint8_t bytes[] = {'I', 'N', 'V', 'O', 9, 0, 0, 0};
    EXPECT_EQ(velk_scx_parse(bytes, sizeof bytes), VELK_FAILED);
    EXPECT_EQ(resultText(), "Unsupported SCX version 9");
    // An alpha image of 32 by 32 against a 64 by 32 header fails; an alpha width of 0 means no
    // alpha image and passes.
    EXPECT_EQ(velk_ptx_check_decoded(64, 32, 64, 32, 32, 32), VELK_FAILED);
    EXPECT_EQ(resultText(), "PTX: JPEG dimensions do not match");
    EXPECT_EQ(velk_ptx_check_decoded(64, 32, 64, 32, 0, 0), VELK_OK);
    const char path[] = "fx/a.ptx";
    // The SCX bytes are not a lamp flare PTX, and the message names the path passed in.
    EXPECT_EQ(velk_lamp_flare_parse(bytes, sizeof bytes, path, sizeof path - 1), VELK_FAILED);
    EXPECT_EQ(resultText(), "Invalid lamp flare PTX: fx/a.ptx");
}

TEST(FormatsExports, ImagesComeAsSizeThenPixels) {
    ByteWriter tga;
    tga.u8(0).u8(0).u8(3).u16(0).u16(0).u8(0).u16(0).u16(0).u16(2).u16(1).u8(8).u8(0x20).u8(10).u8(200);
    ASSERT_EQ(velk_tga_decode(tga.bytes.data(), std::uint32_t(tga.size())), VELK_OK) << resultText();
    // Width 2 and height 1 come first as little-endian u32; each one-byte pixel then becomes equal
    // R, G and B with alpha 255.
    EXPECT_EQ(result(), (std::vector<std::uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 10, 10, 10, 255, 200, 200, 200, 255}));
    const std::uint8_t notDds[] = {'D', 'D', 'S', 'X'};
    EXPECT_EQ(velk_dds_decode(notDds, 4), VELK_FAILED);
    EXPECT_EQ(resultText(), "Unsupported DDS image");
}

TEST(FormatsExports, PtxLevelsAndTextureListsAreJson) {
    ByteWriter ptx;
    ptx.u32(0).u32(1).u32(4).u32(4).u32(2).u32(2).u32(0).u32(0).f32(0).u8(0xFF).u8(0xD8);
    ASSERT_EQ(velk_ptx_parse(ptx.bytes.data(), std::uint32_t(ptx.size())), VELK_OK);
    // The colour span starts at 36, just past the eight u32 fields and one f32, and covers the two
    // trailing bytes.
    EXPECT_EQ(resultText(), R"({"width":4,"height":4,"levels":[{"color":[36,2],"alpha":null}]})");

    // The list has CRLF endings, a blank line and padding spaces; blank lines are dropped and each
    // line is trimmed before it is joined to the mesh folder cars/x/.
    const std::string list = "a.ptx\r\n\r\n common/b.dds \n";
    const std::string scx = "cars/x/body.scx";
    ASSERT_EQ(velk_texture_list_parse(reinterpret_cast<const std::uint8_t*>(list.data()), std::uint32_t(list.size()),
                                      scx.data(), std::uint32_t(scx.size())),
              VELK_OK);
    EXPECT_EQ(resultText(), R"([{"line":"a.ptx","relative":"cars/x/a.ptx"},)"
                            R"({"line":"common/b.dds","relative":"cars/x/common/b.dds"}])");
}

}  // namespace
