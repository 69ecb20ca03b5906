// The core's exports for meshes and textures (answers as in
// engine/abi/answer.h).
//
// velk_scx_parse answers a mesh package: u32 length of a JSON text, the JSON
// text, zero padding to a multiple of 4, then the array data. The JSON holds
// the version, the warnings and per mesh its material and, under "arrays",
// [byte offset, element count] of each array relative to the start of the
// array data (positions, normals, uv, uv2, uv3 and boneWeights are f32,
// indices and bonePalette u32, colors and boneIndices u8; every array starts
// on a multiple of 4).
//
// The image decoders answer u32 width, u32 height and the RGBA pixels,
// rows from the top.
#pragma once

#include <cstdint>

#include "engine/abi/exports.h"

extern "C" {

VELK_EXPORT("velk_scx_parse") VelkStatus velk_scx_parse(const std::uint8_t* bytes, std::uint32_t size);

// JSON {"width", "height", "levels": [{"color": [offset, size], "alpha": [offset, size] or null}]}.
VELK_EXPORT("velk_ptx_parse") VelkStatus velk_ptx_parse(const std::uint8_t* bytes, std::uint32_t size);
// Compares the decoded full-size images with the header's size; alphaWidth 0 means no alpha image.
VELK_EXPORT("velk_ptx_check_decoded")
VelkStatus velk_ptx_check_decoded(std::uint32_t width, std::uint32_t height, std::uint32_t colorWidth,
                                  std::uint32_t colorHeight, std::uint32_t alphaWidth, std::uint32_t alphaHeight);
// JSON {"color": [offset, size], "alpha": [offset, size]}; the path names the file in the message.
VELK_EXPORT("velk_lamp_flare_parse")
VelkStatus velk_lamp_flare_parse(const std::uint8_t* bytes, std::uint32_t size, const char* path,
                                 std::uint32_t pathSize);

VELK_EXPORT("velk_dds_decode") VelkStatus velk_dds_decode(const std::uint8_t* bytes, std::uint32_t size);
VELK_EXPORT("velk_tga_decode") VelkStatus velk_tga_decode(const std::uint8_t* bytes, std::uint32_t size);

// JSON [{"line", "relative"}]: each line of a ".tex" file, and the same line
// taken relative to the folder of the mesh, for lines that are not known game paths.
VELK_EXPORT("velk_texture_list_parse")
VelkStatus velk_texture_list_parse(const std::uint8_t* bytes, std::uint32_t size, const char* scxPath,
                                   std::uint32_t scxPathSize);
}
