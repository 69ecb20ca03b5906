// Meshes for the ground and obstacle tests: triangles given in metres are
// written as an SCX file (centimetres) and read back, so the indices see
// exactly what map loading hands them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/formats/scx_reader.h"
#include "engine/formats/scx_writer.h"

namespace velk::world::testing {

struct MeshTriangle {
    std::array<float, 3> a, b, c;  // metres
};

struct MeshGroup {
    std::vector<MeshTriangle> triangles;
    std::uint16_t textureIndex = 0xFFFF;
};

inline ScxModel modelOf(const std::vector<MeshGroup>& groups) {
    std::vector<ScxDraftGroup> drafts;
    for (const MeshGroup& group : groups) {
        ScxDraftGroup draft{.name = "ground", .textureIndex = group.textureIndex};
        for (const MeshTriangle& triangle : group.triangles) {
            for (const auto& corner : {triangle.a, triangle.b, triangle.c}) {
                draft.indices.push_back(static_cast<std::uint32_t>(draft.vertices.size()));
                draft.vertices.push_back({{corner[0] * 100, corner[1] * 100, corner[2] * 100}, {0, 1, 0}, {0, 0}});
            }
        }
        drafts.push_back(std::move(draft));
    }
    Result<ScxModel> model = parseScx(writeScxV4(drafts));
    EXPECT_TRUE(model.has_value()) << model.error().message();
    return model.has_value() ? *model : ScxModel{};
}

inline ScxModel modelOf(const std::vector<MeshTriangle>& triangles) { return modelOf({MeshGroup{triangles}}); }

// A horizontal square [x0, x1] × [z0, z1] at height y as two triangles.
inline std::vector<MeshTriangle> flatSquare(float x0, float z0, float x1, float z1, float y) {
    return {{{x0, y, z0}, {x1, y, z0}, {x1, y, z1}}, {{x0, y, z0}, {x1, y, z1}, {x0, y, z1}}};
}

}  // namespace velk::world::testing
