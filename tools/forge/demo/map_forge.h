// Helpers the forged maps share: pack entries from property lists, simple
// procedural textures, and meshes in centimetres built from quads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/rpak_writer.h"
#include "engine/formats/scx_writer.h"
#include "tools/forge/demo/demo_game.h"
#include "tools/forge/writers/image.h"

namespace velk::forge::maps {

enum EntryType : std::uint8_t { kGround = 1, kMesh = 5, kTexture = 7, kObjectType = 8, kGameType = 9, kLight = 13,
                                kRender = 14 };

using Properties = std::vector<std::pair<std::string, std::string>>;

RpakDraftEntry entry(std::uint32_t id, EntryType type, std::string alias, const Properties& properties,
                     std::uint32_t superId = 0);
RpakDraftEntry rawEntry(std::uint32_t id, EntryType type, std::string alias, std::vector<std::uint8_t> payload,
                        std::uint32_t superId = 0);

// A flat colour with deterministic grain (`amount` of ±1 per channel), or stripes.
Image grainy(std::uint32_t size, std::array<int, 3> colour, int amount);
// A soft lightmap: bright in the middle, darker towards the edges of v.
Image edgeShade(std::uint32_t size);

// One vertex in metres (the writer wants centimetres).
ScxDraftVertex vertex(std::array<float, 3> metres, std::array<float, 3> normal, std::array<float, 2> uv,
                      std::uint32_t color = 0xFFFFFF, std::array<float, 2> uv2 = {});
// A quad of four vertices (counter-clockwise seen from the normal's side).
void quad(ScxDraftGroup& group, std::array<ScxDraftVertex, 4> corners);
// An axis-aligned box in metres from low to high, all six faces.
void box(ScxDraftGroup& group, std::array<float, 3> low, std::array<float, 3> high, std::uint32_t color = 0xFFFFFF);

}  // namespace velk::forge::maps
