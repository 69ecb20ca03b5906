/*
 * Composes chains of poses into world transforms and keeps a map collision's box entries in step
 * with a keyed list of boxes. It does this by diffing each update against the entries kept from
 * the previous update. The binding calls MapCollision only when a box appears, changes or goes.
 */
#include "engine/script/render/collision_binding.h"

#include <unordered_set>

namespace velk::script::render {

// An empty span returns the default transform: identity rotation and zero translation, as the
// test's empty chain shows.
WorldTransform composePoses(std::span<const Pose> rootFirst) {
    WorldTransform world;
    for (const Pose& pose : rootFirst) {
        // world · (T(position) · R(orientation)): the position moves by the
        // rotation so far, the rotations multiply on the right.
        const geometry::Vec3 moved = geometry::transform(world.rotation, pose.position);
        world.translation = {world.translation.x + moved.x, world.translation.y + moved.y,
                             world.translation.z + moved.z};
        world.rotation = geometry::multiply(world.rotation, geometry::rotationMatrix(pose.orientation));
    }
    return world;
}

// The first pass adds new keys and replaces boxes that changed, in input order. The second pass
// removes keys absent from this call. A key listed twice is added with its first box and then
// replaced if a later box differs.
void CollisionBinding::update(std::span<const std::pair<std::uint32_t, CollisionBox>> boxes) {
    std::unordered_set<std::uint32_t> present;
    present.reserve(boxes.size());
    for (const auto& [key, box] : boxes) {
        present.insert(key);
        const auto [entry, added] = entries_.try_emplace(key, box);
        if (added) {
            collision_.addBox(key, box);
        } else if (!(entry->second == box)) {
            entry->second = box;
            collision_.replaceBox(key, box);
        }
    }
    // Removals run only after every add and replace, which gives the order "replace 2", "add 3",
    // "remove 1" seen in the test.
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (present.contains(entry->first)) {
            ++entry;
            continue;
        }
        collision_.removeBox(entry->first);
        entry = entries_.erase(entry);
    }
}

// Clearing the entries means a later dispose, such as the destructor's, removes nothing a second
// time.
void CollisionBinding::dispose() {
    for (const auto& entry : entries_) collision_.removeBox(entry.first);
    entries_.clear();
}

}  // namespace velk::script::render
