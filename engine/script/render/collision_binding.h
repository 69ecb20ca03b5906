// The scripts' static physics boxes in a map's collision. While a map is
// shown, every world box below the map's game object is an entry of the
// map's collision, placed by its world transform: the product, from the root
// down, of the poses of its ancestors that are boxes or game objects, times
// its own pose. The binding keeps the entries in step with the boxes: an
// unchanged box keeps its entry, a moved or resized one is replaced, and the
// entry of a box that went is removed.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/script/natives/geometry_natives.h"

namespace velk::script::render {

// A position and an orientation (yaw, pitch, roll in radians).
struct Pose {
    geometry::Vec3 position;
    geometry::Angles orientation;
};

// A rotation followed by a translation.
struct WorldTransform {
    geometry::Matrix3 rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    geometry::Vec3 translation;

    friend bool operator==(const WorldTransform& a, const WorldTransform& b) {
        return a.rotation == b.rotation && a.translation.x == b.translation.x && a.translation.y == b.translation.y &&
               a.translation.z == b.translation.z;
    }
};

// The transform of the last pose in a chain given root first: each pose is
// the translation of its position times the rotation of its orientation
// (yaw about Y, then pitch about X, then roll about Z), in its parent's space.
WorldTransform composePoses(std::span<const Pose> rootFirst);

struct CollisionBox {
    WorldTransform world;
    std::array<float, 3> halfExtents{0, 0, 0};

    friend bool operator==(const CollisionBox&, const CollisionBox&) = default;
};

// What a map's collision offers the boxes (the map's collision implements
// it). Entries are keyed by the box's node id.
class MapCollision {
public:
    virtual ~MapCollision() = default;
    virtual void addBox(std::uint32_t key, const CollisionBox& box) = 0;
    virtual void replaceBox(std::uint32_t key, const CollisionBox& box) = 0;
    virtual void removeBox(std::uint32_t key) = 0;
};

class CollisionBinding {
public:
    CollisionBinding(MapCollision& collision, std::uint32_t mapNode) : collision_(collision), mapNode_(mapNode) {}
    CollisionBinding(const CollisionBinding&) = delete;
    CollisionBinding& operator=(const CollisionBinding&) = delete;
    ~CollisionBinding() { dispose(); }

    std::uint32_t mapNode() const { return mapNode_; }
    std::size_t entryCount() const { return entries_.size(); }

    // Brings the map's entries in step with the boxes that belong to it now.
    void update(std::span<const std::pair<std::uint32_t, CollisionBox>> boxes);
    // Removes every entry this binding made.
    void dispose();

private:
    MapCollision& collision_;
    std::uint32_t mapNode_;
    std::unordered_map<std::uint32_t, CollisionBox> entries_;
};

}  // namespace velk::script::render
