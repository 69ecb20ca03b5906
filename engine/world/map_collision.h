// The obstacle index of a loaded map: the steep triangles of its meshes
// ("walls") and oriented boxes (static object colliders and the movable
// props' interactive boxes), in 8 m cells. It answers point contacts (wheels,
// prop corners), the contact of a car body's box, and support from above
// (a wheel or a prop standing on a box top).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "engine/formats/scx_reader.h"
#include "engine/vehicle/part_config.h"
#include "engine/vehicle/vehicle_ground.h"
#include "engine/world/map_collision_cells.h"
#include "engine/world/map_collision_profile.h"

namespace velk::world {

using vehicle::Matrix4;
using vehicle::Vec3;

// An axis-aligned box in world space.
struct MapAabb {
    Vec3 min{};
    Vec3 max{};

    bool overlaps(const MapAabb& other) const {
        for (int axis = 0; axis < 3; ++axis) {
            if (max[axis] < other.min[axis] || min[axis] > other.max[axis]) return false;
        }
        return true;
    }
};

// The result of a point or body contact: where, which way out, how deep, and
// the bounds of the obstacle that was hit.
struct MapContact {
    Vec3 point{};
    Vec3 normal{0, 1, 0};
    double depth = 0;
    MapAabb bounds{};
};

struct MapSupport {
    double height = 0;
    Vec3 normal{0, 1, 0};
};

// What a body touching a movable prop can do besides being a box: its mass,
// its velocity, and taking an impulse or a push. A body without dynamics
// (nullptr) counts as immovable: it neither takes an impulse nor yields.
class MapBodyDynamics {
public:
    virtual ~MapBodyDynamics() = default;
    virtual double mass() const = 0;
    virtual Vec3 velocityAt(const Vec3& point) const = 0;
    // n · ((I⁻¹ (r × n)) × r) for the lever r from the centre of mass to point.
    virtual double rotationalTerm(const Vec3& point, const Vec3& normal) const = 0;
    virtual void applyImpulse(const Vec3& point, const Vec3& impulse) = 0;
    virtual void moveBy(const Vec3& offset) = 0;
};

struct MapBody {
    vehicle::OrientedBox box;
    MapBodyDynamics* dynamics = nullptr;
};

// Receives the contact of a body with an interactive box (a movable prop).
using MapBoxInteract = std::function<void(MapBody& body, const MapContact& hit)>;

struct MapCollisionWall {
    std::array<Vec3, 3> corners{};
    Vec3 normal{};
    double minY = 0, maxY = 0;
    MapAabb bounds{};
};

struct MapCollisionBox {
    std::uint64_t id = 0;
    Matrix4 matrix{};
    Matrix4 inverse{};
    Vec3 half{};
    MapAabb bounds{};
    MapBoxInteract interact;  // set for interactive boxes
};

// The snapshot form of a box, for a physics worker.
struct MapPhysicsBox {
    std::uint64_t id = 0;
    std::array<double, 16> matrix{};
    Vec3 half{};
    bool interactive = false;
};

class MapCollision;

// Takes a box out of the index it was added to. Calling it again, or calling
// the remover of a box that was never added, does nothing. It must not
// outlive its index.
class MapBoxRemover {
public:
    MapBoxRemover() = default;
    MapBoxRemover(MapCollision* owner, std::uint64_t id) : owner_(owner), id_(id) {}
    void operator()();
    std::uint64_t id() const { return id_; }
    bool added() const { return owner_ != nullptr; }

private:
    MapCollision* owner_ = nullptr;
    std::uint64_t id_ = 0;
};

class MapCollision {
public:
    static constexpr double kCellSize = 8;

    // The steep triangles of a model (centimetres) as walls; placement, when
    // given, moves the model's metres into the world.
    void add(const ScxModel& model);
    void add(const ScxModel& model, const Matrix4& placement);
    // One wall from corners in metres, under the same rules as a model's.
    bool addWall(const Vec3& a, const Vec3& b, const Vec3& c);

    MapBoxRemover addBox(const Matrix4& matrix, const Vec3& half, MapBoxInteract interact = {});
    bool removeBox(std::uint64_t id);

    std::optional<MapContact> contact(const Vec3& point, double radius = 0.2, bool includeBoxes = true,
                                      std::optional<double> verticalRadius = std::nullopt) const;
    // Interactive boxes take their hit through their callback (after the
    // search, since a prop re-creates its box when hit); the deepest hit of
    // the others is returned.
    std::optional<MapContact> bodyContact(MapBody& body);
    std::optional<MapSupport> support(double x, double z, double fromHeight,
                                      MapQueryProfile* profile = nullptr) const;
    bool maySupport(const MapAabb& box) const;

    void forEachWall(const std::function<void(const MapCollisionWall&)>& visit) const;
    void forEachBox(const std::function<void(const MapCollisionBox&)>& visit) const;
    const MapCollisionBox* box(std::uint64_t id) const;

    std::vector<MapPhysicsBox> physicsBoxes() const;
    std::vector<double> physicsWalls() const;  // nine numbers per wall: a, b, c
    // A worker's copy: its boxes become exactly the given ones (ids kept);
    // interactive ones report through interact with their id.
    void replacePhysicsBoxes(std::span<const MapPhysicsBox> boxes,
                             std::function<void(std::uint64_t id, MapBody& body, const MapContact& hit)> interact = {});
    // Hands a hit that a worker found back to the interactive box it names.
    bool interactPhysicsBox(std::uint64_t id, MapBody& body, const MapContact& hit);
    static MapCollision fromPhysicsWalls(std::span<const double> walls);

    std::size_t wallCount() const { return walls_.size(); }
    std::size_t boxCount() const { return boxes_.size(); }
    std::uint64_t revision() const { return revision_; }
    std::size_t wallCellCount() const { return wallCells_.size(); }
    std::size_t boxCellCount() const { return boxCells_.size(); }

private:
    std::uint64_t insertBox(std::uint64_t id, const Matrix4& matrix, const Vec3& half, MapBoxInteract interact);
    std::optional<MapContact> wallContact(const MapCollisionWall& wall, const Vec3& point, double radius,
                                          double verticalRadius) const;

    std::vector<MapCollisionWall> walls_;
    MapCellMap<std::vector<std::uint32_t>> wallCells_;
    // Boxes by id (ids grow, so this is also the order they were added in);
    // the cells hold ids.
    std::map<std::uint64_t, MapCollisionBox> boxes_;
    MapCellMap<std::vector<std::uint64_t>> boxCells_;
    std::uint64_t revision_ = 0;
    std::uint64_t nextBoxId_ = 1;
};

// Shared geometry of the obstacle index.
Matrix4 mapInverseAffine(const Matrix4& matrix);
MapAabb mapOrientedBounds(const Matrix4& matrix, const Vec3& half);
std::array<Vec3, 8> mapBoxCorners(const Matrix4& matrix, const Vec3& half);
// The separating-axis contact of body against obstacle: normal points from
// the obstacle towards the body.
std::optional<MapContact> mapBoxAgainstBox(const vehicle::OrientedBox& body, const MapCollisionBox& obstacle);

}  // namespace velk::world
