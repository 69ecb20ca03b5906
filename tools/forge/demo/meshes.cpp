// The demo's meshes, in centimetres like the game's: a car body and a
// wheel (version 4, as cars ship), and the track's ground with its road
// (version 3, as older maps ship).
#include <cmath>
#include <numbers>

#include "tools/forge/demo/demo_game.h"
#include "engine/formats/scx_writer.h"
#include "tools/forge/demo/mesh_shapes.h"

namespace velk::forge {
namespace {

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
