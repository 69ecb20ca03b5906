// The drivable-surface index of a loaded map: the triangles of its meshes
// that are not too steep, in 16 m cells, each cell with a bounding tree built
// on its first query. Wheels, props, traffic and placement ask it for the
// highest surface under (x, z), optionally no higher than a limit (so a road
// under a bridge is found from below the deck), with its normal and kind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formats/scx_reader.h"
#include "engine/vehicle/vehicle_ground.h"
#include "engine/world/map_collision.h"

namespace velk::world {

using vehicle::GroundSample;
using vehicle::SurfaceKind;

// The kind of ground a texture file name stands for (the last path
// component, any case); no texture is road.
SurfaceKind mapSurfaceKind(std::string_view texturePath);

struct MapTerrainFace {
    double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0, cx = 0, cy = 0, cz = 0;
    Vec3 normal{0, 1, 0};  // unit, pointing up
    SurfaceKind surface = SurfaceKind::Road;
    // Bounds widened by a margin relative to the face's size.
    double minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
    double denominator = 0;  // of the barycentric coordinates in x/z
    std::uint32_t order = 0;  // the earlier of two equal surfaces wins
};

class MapTerrain {
public:
    static constexpr double kCellSize = 16;
    static constexpr double kNoGround = -1000;

    // The flat enough triangles of a model (centimetres); a mesh's texture
    // index picks its texture path, whose name gives the surface kind.
    // Placement, when given, moves the model's metres into the world.
    void add(const ScxModel& model, std::span<const std::string> textures);
    void add(const ScxModel& model, std::span<const std::string> textures, const Matrix4& placement);
    // One triangle in metres under the same rules; whether it was taken.
    bool addTriangle(const Vec3& a, const Vec3& b, const Vec3& c, SurfaceKind surface);

    // Builds every cell's tree that is not built yet.
    void prepare();

    // Box tops of this index stand in for ground when a limit is given.
    void setObjects(const MapCollision* objects) { objects_ = objects; }
    void setProfile(MapQueryProfile* profile) { profile_ = profile; }

    std::optional<GroundSample> sample(double x, double z, std::optional<double> maxHeight = std::nullopt) const;
    double height(double x, double z, std::optional<double> maxHeight = std::nullopt) const;
    // The terrain alone, without box tops: where objects are placed.
    double placementHeight(double x, double z, std::optional<double> maxHeight = std::nullopt) const;
    Vec3 normal(double x, double z, std::optional<double> maxHeight = std::nullopt) const;

    // Whether any face or box could touch the box (a cheap test before the
    // precise queries).
    bool mayReach(const MapAabb& box) const;

    void forEachFace(const std::function<void(const MapTerrainFace&)>& visit) const;
    std::vector<MapTerrainFace> physicsSnapshot() const { return faces_; }
    // A worker's copy: the faces re-indexed into cells, every tree built.
    static MapTerrain fromPhysicsSnapshot(std::span<const MapTerrainFace> faces, const MapCollision* objects);

    std::size_t faceCount() const { return faces_.size(); }
    std::size_t cellCount() const { return cells_.size(); }
    std::size_t builtTreeCount() const;
    // Always false for a map; a test ground's ramp says true.
    bool ramp() const { return false; }

private:
    // Bounds in floats rounded outwards: a query reads fewer cache lines,
    // and a bound that is a little too wide only prunes a little less.
    struct CompactBounds {
        float minX = 0, maxX = 0, minZ = 0, maxZ = 0, minY = 0, maxY = 0;
    };
    struct Node {
        CompactBounds bounds;
        std::uint32_t left = 0, right = 0;  // children, when count is 0
        std::uint32_t first = 0, count = 0;  // a leaf's faces in Cell::ordered
    };
    struct Cell {
        std::vector<std::uint32_t> faces;
        bool built = false;
        // With the tree: copies of the faces in leaf order, so that a leaf's
        // faces lie side by side in memory (a query touches one cell's
        // few leaves, not faces spread over the whole map).
        std::vector<MapTerrainFace> ordered;
        std::vector<CompactBounds> orderedBounds;  // beside them, for the cheap first test
        std::vector<Node> nodes;  // nodes[0] is the root
    };

    void insertFace(MapTerrainFace face);
    void build(Cell& cell) const;
    std::uint32_t buildNode(Cell& cell, std::uint32_t first, std::uint32_t count) const;
    Cell* cellAt(double x, double z) const;
    std::optional<GroundSample> sampleTerrain(double x, double z, std::optional<double> maxHeight) const;
    bool cellMayReach(const Cell& cell, const MapAabb& box) const;

    std::vector<MapTerrainFace> faces_;
    mutable MapCellMap<Cell> cells_;  // trees are built on first query
    mutable std::vector<std::uint32_t> stack_;  // one walk stack, reused
    // The cell found last. A copy or a moved-to index starts without it: the
    // pointer belongs to the cells of the index it was found in.
    struct LastCell {
        Cell* cell = nullptr;
        std::int64_t x = 0, z = 0;
        LastCell() = default;
        LastCell(const LastCell&) {}
        LastCell& operator=(const LastCell&) {
            cell = nullptr;
            return *this;
        }
    };
    mutable LastCell last_;
    const MapCollision* objects_ = nullptr;
    MapQueryProfile* profile_ = nullptr;
};

}  // namespace velk::world
