/*
 * Tests mapSplitIntoCells. It covers the refusal of bad cell sizes and the cases that return no
 * chunks. It cuts a 256 × 64 strip at 64 m and checks the names, areas, bounds and interpolated uv
 * of every chunk. It also cuts an unindexed triangle whose pieces must add up to its area.
 */
#include "engine/world/map_stream_chunks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velk::world {
namespace {

// A flat strip from (0, 0) to (width, depth) as two triangles, with a uv
// attribute that is x / width, z / depth at every point.
MapGeometry strip(float width, float depth) {
    MapGeometry geometry;
    geometry.name = "ground";
    // The corners are (0,0), (width,0), (width,depth) and (0,depth), and the two triangles share
    // the diagonal from (0,0) to (width,depth).
    geometry.positions = {0, 0, 0, width, 0, 0, width, 0, depth, 0, 0, depth};
    geometry.attributes.push_back({"uv", 2, {0, 0, 1, 0, 1, 1, 0, 1}});
    geometry.indices = {0, 1, 2, 0, 2, 3};
    return geometry;
}

double area(const MapGeometry& g) {
    double total = 0;
    // Measures area in the x–z plane as half the absolute 2D cross product, summed over the index
    // list. It handles only indexed geometry, which is what chunks are.
    for (std::size_t i = 0; i + 2 < g.indices.size(); i += 3) {
        const float* a = &g.positions[g.indices[i] * 3];
        const float* b = &g.positions[g.indices[i + 1] * 3];
        const float* c = &g.positions[g.indices[i + 2] * 3];
        double ux = b[0] - a[0], uz = b[2] - a[2], vx = c[0] - a[0], vz = c[2] - a[2];
        total += std::fabs(ux * vz - uz * vx) / 2;
    }
    return total;
}

TEST(MapStreamChunks, CellSizeMustBePositive) {
    for (double size : {0.0, -64.0, std::nan("")}) {
        auto result = mapSplitIntoCells(strip(256, 64), size);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), "Invalid map chunk size");
    }
}

TEST(MapStreamChunks, WhatStaysWhole) {
    struct Case {
        const char* name;
        MapGeometry geometry;
        double size;
    };
    MapGeometry shortAttribute = strip(256, 64);
    shortAttribute.attributes[0].values.pop_back();
    // A 128-wide strip is not over the 128 m minimum. A 200 × 10 strip at 256 m lands in cell 0,0
    // alone. A 200 × 200 strip at 1 m spans 200 × 200 cells. One missing uv float makes the
    // attribute too short for the vertices.
    const Case cases[] = {
        {"not wider than 128 m", strip(128, 128), 64},
        {"all in one cell", strip(200, 10), 256},
        {"a triangle over more than 4096 cells", strip(200, 200), 1},
        {"an attribute short of the vertices", shortAttribute, 64},
    };
    for (const Case& c : cases) {
        auto result = mapSplitIntoCells(c.geometry, c.size);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_FALSE(result->has_value()) << c.name;
    }
}

TEST(MapStreamChunks, ClipsIntoCellsCarryingAttributes) {
    auto result = mapSplitIntoCells(strip(256, 64), 64);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    const std::vector<MapGeometryChunk>& chunks = **result;
    ASSERT_EQ(chunks.size(), 4u);
    double total = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const MapGeometryChunk& chunk = chunks[i];
        EXPECT_EQ(chunk.cellX, static_cast<std::int64_t>(i));
        EXPECT_EQ(chunk.cellZ, 0);
        EXPECT_EQ(chunk.geometry.name, "ground [cell " + std::to_string(i) + ",0]");
        // Each of cells 0 to 3 covers a full 64 × 64 square of area 4096, and the four add up to
        // 256 × 64 = 16384.
        EXPECT_NEAR(area(chunk.geometry), 64 * 64, 1e-6);
        total += area(chunk.geometry);
        const std::vector<float>& uv = chunk.geometry.attributes.at(0).values;
        for (std::size_t v = 0; v < chunk.geometry.positions.size() / 3; ++v) {
            float x = chunk.geometry.positions[v * 3], z = chunk.geometry.positions[v * 3 + 2];
            EXPECT_GE(x, 64.0f * i - 1e-4f);
            EXPECT_LE(x, 64.0f * (i + 1) + 1e-4f);
            // uv is x ÷ 256 and z ÷ 64 at the corners, so linear interpolation across each cut
            // must keep it so at the new vertices.
            EXPECT_NEAR(uv[v * 2], x / 256, 1e-6);
            EXPECT_NEAR(uv[v * 2 + 1], z / 64, 1e-6);
        }
    }
    EXPECT_NEAR(total, 256 * 64, 1e-4);
    // The second cell: the square's corners and where the diagonal crosses
    // its sides, welded: six vertices, four triangles.
    EXPECT_EQ(chunks[1].geometry.positions.size(), 6u * 3);
    // The diagonal meets x = 64 at z = 16 and x = 128 at z = 32. Each triangle's part of this cell
    // is a quadrilateral, fanned into two triangles.
    EXPECT_EQ(chunks[1].geometry.indices.size(), 12u);
}

TEST(MapStreamChunks, UnindexedGeometryAndSlivers) {
    MapGeometry geometry;
    geometry.name = "road";
    // A long thin triangle without an index list, its tip in the fourth cell.
    geometry.positions = {0, 0, 0, 200, 0, 0, 0, 0, 10};
    auto result = mapSplitIntoCells(geometry, 64);
    ASSERT_TRUE(result.has_value() && result->has_value());
    double total = 0;
    for (const MapGeometryChunk& chunk : **result) total += area(chunk.geometry);
    // This is half of 200 × 10. The pieces, fans and any dropped slivers together may lose at most
    // 1e-3 m².
    EXPECT_NEAR(total, 200 * 10 / 2.0, 1e-3);
    EXPECT_EQ((*result)->size(), 4u);  // 0…64, 64…128, 128…192, 192…200
}

}  // namespace
}  // namespace velk::world
