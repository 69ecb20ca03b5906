// The script side of car parts: for every part object the scripts made, the
// slots its CFG gives it, what is installed on each (and by which of the
// child's slots), which slots are disabled, per-slot position overrides,
// wear, tear, meshes, textures, slot damage strings and the flap. The tree
// of installed parts lives here; the object store's parent links follow it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/script/objects/object_node.h"
#include "engine/vehicle/part_config.h"

namespace velk::vehicle {

using script::NodeId;

struct InstalledPart {
    NodeId child = 0;
    std::uint32_t mate = 0;  // the child's slot id
};

// A slot's position override: the CFG pose with `offset` added to its
// position and `turn` (a rotation) applied after its rotation.
struct SlotPositionOverride {
    std::optional<Vec3> offset;
    std::optional<Matrix4> turn;
};

struct PartSlotState {
    std::shared_ptr<const PartConfig> config;  // null until the CFG is read
    std::string cfgPath;
    std::map<std::uint32_t, InstalledPart> installed;  // by this part's slot id
    std::set<std::uint32_t> disabled;
    NodeId parent = 0;
    std::uint32_t parentSlot = 0;  // the parent's slot this part hangs on (0: not installed)
    std::uint32_t ownSlot = 0;     // this part's slot it hangs by
    std::map<std::uint32_t, SlotPositionOverride> positions;
    float wear = 1;
    float tear = 1;
    std::optional<float> maxWear;
    std::int32_t texture = 0;
    std::int32_t mesh = 0;
    std::int32_t renderType = 0;
    std::map<std::int32_t, std::string> slotDamage;
    bool flapOpen = false;
    std::uint64_t changes = 0;  // raised whenever the part is marked changed

    bool isInstalled() const { return parent != 0; }
    const SlotConfig* slot(std::uint32_t id) const;
};

}  // namespace velk::vehicle
