// Geometry cut into square cells (64 m for maps): a long road or a whole
// district's ground in one mesh would otherwise be drawn, or not, as a
// whole; cut into cells, the streamer draws only the cells in range and in
// view. Every triangle is clipped against the cell lines with all its vertex
// attributes interpolated, each cell's pieces are welded back into an indexed
// mesh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"

namespace velk::world {

// A vertex attribute: itemSize numbers per vertex.
struct MapGeometryAttribute {
    std::string name;
    int itemSize = 1;
    std::vector<float> values;
};

struct MapGeometry {
    std::string name;
    std::vector<float> positions;  // x, y, z per vertex (metres)
    std::vector<MapGeometryAttribute> attributes;
    std::vector<std::uint32_t> indices;  // empty: every three vertices are a triangle
};

struct MapGeometryChunk {
    std::int64_t cellX = 0, cellZ = 0;
    MapGeometry geometry;  // named "<geometry> [cell <x>,<z>]"
};

// Geometries no wider than this (horizontally) stay whole.
inline constexpr double kMapChunkMinimumExtent = 128;

// The geometry cut into cells of the given size, or nothing when it stays
// whole: not wider than 128 m, a triangle spanning more than 4096 cells, or
// fewer than two cells with anything in them. Fails with "Invalid map chunk
// size" unless the size is finite and positive.
Result<std::optional<std::vector<MapGeometryChunk>>> mapSplitIntoCells(const MapGeometry& geometry, double cellSize);

}  // namespace velk::world
