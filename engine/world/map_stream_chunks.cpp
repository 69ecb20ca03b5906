/*
 * Cuts one mesh into square cells on the x–z plane. Each triangle's vertices become rows of
 * doubles that hold the position followed by every attribute. The triangle is clipped first to
 * each column of cells along x, then to each cell along z, so the attributes are interpolated
 * together with the position. Surviving pieces are fanned into triangles and slivers are dropped.
 * Each cell's CellBuilder welds equal rows into an indexed mesh, and the cells are emitted in key
 * order (x, then z) with values narrowed back to float.
 */
#include "engine/world/map_stream_chunks.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/world/map_collision_cells.h"

namespace velk::world {

namespace {

// A corner up to 1e-8 outside a cell line still counts as inside, so rounding just past the line
// does not add a cut point beside the vertex.
constexpr double kClipTolerance = 1e-8;
// This is a bound on cross2, the squared length of a cross product, which equals four times the
// squared area. Pieces under about 5e-10 m² are skipped.
constexpr double kSliverCross2 = 1e-18;
// Welding grid: every component of a row, attributes included, is rounded to a multiple of 1e-6
// before rows are compared.
constexpr double kWeldTolerance = 1e-6;

// A vertex as one row of numbers: position first, then every attribute.
using Row = std::vector<double>;
using Polygon = std::vector<Row>;

Row lerp(const Row& a, const Row& b, double t) {
    Row row(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) row[i] = a[i] + (b[i] - a[i]) * t;
    return row;
}

// Sutherland–Hodgman against one side of an axis line: keeps the part where
// sign × (row[axis] − bound) ≥ −tolerance.
Polygon clip(const Polygon& polygon, int axis, double bound, double sign) {
    Polygon kept;
    if (polygon.empty()) return kept;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Row& current = polygon[i];
        const Row& next = polygon[(i + 1) % polygon.size()];
        double dc = sign * (current[axis] - bound), dn = sign * (next[axis] - bound);
        bool currentIn = dc >= -kClipTolerance, nextIn = dn >= -kClipTolerance;
        if (currentIn) kept.push_back(current);
        if (currentIn != nextIn) {
            // t is where the signed distance crosses zero: dc = 2 and dn = -6 give t = 2 ÷ 8 =
            // 0.25 of the way to next. The cut's axis value is then set to exactly bound, so
            // pieces on both sides of a line share the same coordinate.
            double t = dc / (dc - dn);
            Row cut = lerp(current, next, t);
            cut[axis] = bound;
            kept.push_back(std::move(cut));
        }
    }
    return kept;
}

// Only the first three entries, the position, are used. The result is the squared length of (b −
// a) × (c − a), so no square root is taken.
double cross2(const Row& a, const Row& b, const Row& c) {
    double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    double x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
    return x * x + y * y + z * z;
}

struct CellBuilder {
    std::vector<Row> vertices;
    std::map<std::vector<std::int64_t>, std::uint32_t> welded;
    std::vector<std::uint32_t> indices;

    // Returns the index of the first row that rounded to the same key. A later near-equal row is
    // not stored, so its own values are dropped in favour of the first.
    std::uint32_t vertex(const Row& row) {
        std::vector<std::int64_t> key(row.size());
        for (std::size_t i = 0; i < row.size(); ++i) key[i] = std::llround(row[i] / kWeldTolerance);
        auto [found, inserted] = welded.emplace(std::move(key), static_cast<std::uint32_t>(vertices.size()));
        if (inserted) vertices.push_back(row);
        return found->second;
    }
};

}  // namespace

Result<std::optional<std::vector<MapGeometryChunk>>> mapSplitIntoCells(const MapGeometry& geometry, double cellSize) {
    // isfinite is needed because NaN <= 0 is false.
    if (!std::isfinite(cellSize) || cellSize <= 0) return fail("Invalid map chunk size");
    // Floats beyond a multiple of three are ignored. With no vertex there is nothing to cut, and
    // the result is an empty optional rather than a failure.
    const std::size_t vertexCount = geometry.positions.size() / 3;
    if (vertexCount == 0) return std::optional<std::vector<MapGeometryChunk>>{};
    for (const MapGeometryAttribute& attribute : geometry.attributes) {
        // An attribute that does not cover every vertex cannot be carried along.
        if (attribute.itemSize <= 0 || attribute.values.size() < vertexCount * std::size_t(attribute.itemSize)) {
            return std::optional<std::vector<MapGeometryChunk>>{};
        }
    }

    double minX = INFINITY, maxX = -INFINITY, minZ = INFINITY, maxZ = -INFINITY;
    for (std::size_t v = 0; v < vertexCount; ++v) {
        minX = std::min(minX, double(geometry.positions[v * 3])), maxX = std::max(maxX, double(geometry.positions[v * 3]));
        minZ = std::min(minZ, double(geometry.positions[v * 3 + 2])), maxZ = std::max(maxZ, double(geometry.positions[v * 3 + 2]));
    }
    // Only x and z count here: a 128 m by 128 m strip stays whole, while one 200 m wide goes on to
    // be cut.
    if (std::max(maxX - minX, maxZ - minZ) <= kMapChunkMinimumExtent) return std::optional<std::vector<MapGeometryChunk>>{};

    auto row = [&](std::uint32_t v) {
        Row r{geometry.positions[v * 3], geometry.positions[v * 3 + 1], geometry.positions[v * 3 + 2]};
        for (const MapGeometryAttribute& attribute : geometry.attributes) {
            for (int k = 0; k < attribute.itemSize; ++k) r.push_back(attribute.values[v * attribute.itemSize + k]);
        }
        return r;
    };
    // Without indices, every three vertices form a triangle. Corners left over after the last full
    // three are never reached by the loop below.
    std::size_t cornerCount = geometry.indices.empty() ? vertexCount : geometry.indices.size();
    auto corner = [&](std::size_t i) { return geometry.indices.empty() ? static_cast<std::uint32_t>(i) : geometry.indices[i]; };

    std::map<std::pair<std::int64_t, std::int64_t>, CellBuilder> cells;
    for (std::size_t i = 0; i + 2 < cornerCount; i += 3) {
        std::uint32_t a = corner(i), b = corner(i + 1), c = corner(i + 2);
        // A triangle with an index past the last vertex is skipped, not reported.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        Polygon triangle{row(a), row(b), row(c)};
        double tMinX = std::min({triangle[0][0], triangle[1][0], triangle[2][0]});
        double tMaxX = std::max({triangle[0][0], triangle[1][0], triangle[2][0]});
        double tMinZ = std::min({triangle[0][2], triangle[1][2], triangle[2][2]});
        double tMaxZ = std::max({triangle[0][2], triangle[1][2], triangle[2][2]});
        MapCellRange range = MapCellRange::of(tMinX, tMaxX, tMinZ, tMaxZ, cellSize);
        // A triangle whose cell range cannot be indexed leaves the whole geometry uncut, even when
        // earlier triangles were already cut.
        if (!range.indexable()) return std::optional<std::vector<MapGeometryChunk>>{};
        for (std::int64_t x = range.minX; x <= range.maxX; ++x) {
            // Keeps x within [x × cellSize, (x + 1) × cellSize]. A column with fewer than three
            // corners has no area in it.
            Polygon column = clip(clip(triangle, 0, double(x) * cellSize, 1), 0, double(x + 1) * cellSize, -1);
            if (column.size() < 3) continue;
            for (std::int64_t z = range.minZ; z <= range.maxZ; ++z) {
                Polygon piece = clip(clip(column, 2, double(z) * cellSize, 1), 2, double(z + 1) * cellSize, -1);
                if (piece.size() < 3) continue;
                // Fans the convex piece from its first corner, so a five-corner piece gives three
                // triangles.
                for (std::size_t k = 1; k + 1 < piece.size(); ++k) {
                    if (cross2(piece[0], piece[k], piece[k + 1]) < kSliverCross2) continue;
                    // The cell is created only here, so a cell that received no kept triangle
                    // never appears in the output.
                    CellBuilder& cell = cells[{x, z}];
                    cell.indices.push_back(cell.vertex(piece[0]));
                    cell.indices.push_back(cell.vertex(piece[k]));
                    cell.indices.push_back(cell.vertex(piece[k + 1]));
                }
            }
        }
    }
    // When everything landed in one cell, the geometry stays whole.
    if (cells.size() < 2) return std::optional<std::vector<MapGeometryChunk>>{};

    std::vector<MapGeometryChunk> chunks;
    for (auto& [key, cell] : cells) {
        MapGeometryChunk chunk;
        chunk.cellX = key.first;
        chunk.cellZ = key.second;
        MapGeometry& out = chunk.geometry;
        out.name = geometry.name + " [cell " + std::to_string(key.first) + "," + std::to_string(key.second) + "]";
        for (const MapGeometryAttribute& attribute : geometry.attributes) out.attributes.push_back({attribute.name, attribute.itemSize, {}});
        for (const Row& r : cell.vertices) {
            out.positions.insert(out.positions.end(), {float(r[0]), float(r[1]), float(r[2])});
            // Attributes are read back in the order row() appended them, starting after the three
            // position entries.
            std::size_t offset = 3;
            for (MapGeometryAttribute& attribute : out.attributes) {
                for (int k = 0; k < attribute.itemSize; ++k) attribute.values.push_back(float(r[offset++]));
            }
        }
        out.indices = std::move(cell.indices);
        chunks.push_back(std::move(chunk));
    }
    return std::optional<std::vector<MapGeometryChunk>>{std::move(chunks)};
}

}  // namespace velk::world
