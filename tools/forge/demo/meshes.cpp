// The demo's meshes, in centimetres like the game's: a car body and a
// wheel (version 4, as cars ship), and the track's ground with its road
// (version 3, as older maps ship).
#include <cmath>
#include <numbers>

#include "tools/forge/demo/demo_game.h"
#include "engine/formats/scx_writer.h"

namespace velk::forge {
namespace {

// Adds a quad (four corners counter-clockwise seen from outside) with a flat normal.
void addQuad(ScxDraftGroup& group, std::array<std::array<float, 3>, 4> corners, std::array<float, 3> normal,
             std::array<std::array<float, 2>, 4> uvs, std::uint32_t color = 0xFFFFFF) {
    const auto base = static_cast<std::uint32_t>(group.vertices.size());
    for (int i = 0; i < 4; ++i) group.vertices.push_back({corners[i], normal, uvs[i], color});
    for (std::uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u}) group.indices.push_back(base + index);
}

// An axis-aligned box from `low` to `high`, its faces mapped onto the given
// rectangle of the texture.
void addBox(ScxDraftGroup& group, std::array<float, 3> low, std::array<float, 3> high, std::array<float, 4> uvRect) {
    const auto [x0, y0, z0] = low;
    const auto [x1, y1, z1] = high;
    const auto [u0, v0, u1, v1] = uvRect;
    const std::array<std::array<float, 2>, 4> uv = {{{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}}};
    addQuad(group, {{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}}, {0, 0, 1}, uv);    // back (+z)
    addQuad(group, {{{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}}}, {0, 0, -1}, uv);   // front (-z)
    addQuad(group, {{{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}}}, {1, 0, 0}, uv);    // right
    addQuad(group, {{{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}}, {-1, 0, 0}, uv);   // left
    addQuad(group, {{{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}}}, {0, 1, 0}, uv);    // top
    addQuad(group, {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}}, {0, -1, 0}, uv);   // bottom
}

std::vector<ScxDraftGroup> carBody() {
    ScxDraftGroup paint{.name = "body_paint", .diffuse = {0.75f, 0.1f, 0.08f, 1}, .textureIndex = 0, .reflection = 0.4f};
    // Lower body 180 x 50 x 420 cm, forward is -z; the cabin sits behind the middle.
    addBox(paint, {-90, 25, -210}, {90, 75, 210}, {0, 0, 1, 0.5f});
    ScxDraftGroup glass{.name = "cabin_glass", .diffuse = {0.2f, 0.25f, 0.3f, 0.6f}, .textureIndex = 1, .reflection = 0.8f};
    addBox(glass, {-75, 75, -60}, {75, 125, 110}, {0, 0.5f, 1, 1});
    return {paint, glass};
}

std::vector<ScxDraftGroup> wheel() {
    // A cylinder of radius 32 cm and width 22 cm along the x axis.
    ScxDraftGroup tyre{.name = "tyre", .diffuse = {0.1f, 0.1f, 0.1f, 1}, .textureIndex = 1};
    ScxDraftGroup rim{.name = "rim", .diffuse = {0.8f, 0.8f, 0.85f, 1}, .textureIndex = 0, .reflection = 0.6f};
    constexpr int kSegments = 24;
    constexpr float kRadius = 32, kHalfWidth = 11;
    for (int i = 0; i < kSegments; ++i) {
        const float a0 = 2 * std::numbers::pi_v<float> * i / kSegments;
        const float a1 = 2 * std::numbers::pi_v<float> * (i + 1) / kSegments;
        const float y0 = kRadius * std::cos(a0), z0 = kRadius * std::sin(a0);
        const float y1 = kRadius * std::cos(a1), z1 = kRadius * std::sin(a1);
        const float u0 = float(i) / kSegments, u1 = float(i + 1) / kSegments;
        const float am = (a0 + a1) / 2;
        addQuad(tyre, {{{-kHalfWidth, y0, z0}, {kHalfWidth, y0, z0}, {kHalfWidth, y1, z1}, {-kHalfWidth, y1, z1}}},
                {0, std::cos(am), std::sin(am)}, {{{u0, 0}, {u0, 1}, {u1, 1}, {u1, 0}}});
        for (float side : {-kHalfWidth, kHalfWidth}) {
            const auto base = static_cast<std::uint32_t>(rim.vertices.size());
            const float nx = side < 0 ? -1.0f : 1.0f;
            rim.vertices.push_back({{side, 0, 0}, {nx, 0, 0}, {0.5f, 0.5f}});
            rim.vertices.push_back({{side, y0, z0}, {nx, 0, 0}, {0.5f + std::cos(a0) / 2, 0.5f + std::sin(a0) / 2}});
            rim.vertices.push_back({{side, y1, z1}, {nx, 0, 0}, {0.5f + std::cos(a1) / 2, 0.5f + std::sin(a1) / 2}});
            if (side < 0) {
                rim.indices.insert(rim.indices.end(), {base, base + 1, base + 2});
            } else {
                rim.indices.insert(rim.indices.end(), {base, base + 2, base + 1});
            }
        }
    }
    return {rim, tyre};
}

std::vector<ScxDraftGroup> trackGround() {
    // A 200 m square of grass crossed by a 12 m road, in 10 m tiles.
    ScxDraftGroup grass{.name = "grass", .diffuse = {0.35f, 0.5f, 0.25f, 1}, .textureIndex = 0};
    ScxDraftGroup road{.name = "road", .diffuse = {0.3f, 0.3f, 0.32f, 1}, .textureIndex = 1};
    constexpr float kTile = 1000, kHalf = 10000, kRoadHalf = 600;
    for (float z = -kHalf; z < kHalf; z += kTile) {
        for (float x = -kHalf; x < kHalf; x += kTile) {
            addQuad(grass, {{{x, 0, z + kTile}, {x + kTile, 0, z + kTile}, {x + kTile, 0, z}, {x, 0, z}}}, {0, 1, 0},
                    {{{0, 4}, {4, 4}, {4, 0}, {0, 0}}});
        }
        addQuad(road, {{{-kRoadHalf, 2, z + kTile}, {kRoadHalf, 2, z + kTile}, {kRoadHalf, 2, z}, {-kRoadHalf, 2, z}}},
                {0, 1, 0}, {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}});
    }
    return {grass, road};
}

}  // namespace

std::vector<ForgedFile> demoMeshes() {
    return {
        {"cars/racers/Vespera/body.scx", writeScxV4(carBody())},
        {"parts/wheels/sport_wheel.scx", writeScxV4(wheel())},
        {"maps/Harbor/ground.scx", writeScxV3(trackGround())},
    };
}

}  // namespace velk::forge
