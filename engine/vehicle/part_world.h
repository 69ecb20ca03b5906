// The native assembly of one car: parts with their definitions, linked into
// a tree by slots, each with the matrix that places it on its parent.
// Rendering, the drivetrain and the physics read it. A world holds at most
// 10000 parts; once disposed it refuses all further work.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/vehicle/part_config.h"
#include "engine/vehicle/part_definition.h"
#include "engine/vehicle/slot_matrix.h"

namespace velk::vehicle {

class PartWorld;

struct VehiclePart {
    PartWorld* world = nullptr;
    std::uint32_t id = 0;  // unique in its world, from 1
    DefinitionRef definition;
    std::optional<std::uint32_t> nativeId;  // the script-side object it mirrors

    VehiclePart* parent = nullptr;
    std::uint32_t parentSlot = 0;  // the parent's slot id
    std::uint32_t ownSlot = 0;     // this part's slot id
    std::map<std::uint32_t, VehiclePart*> children;  // by the parent's slot id

    Matrix4 local = identityMatrix();  // this part's frame to its parent's (the world's for a root)
    std::optional<Matrix4> flapTransform;       // between the parent and `local` while a flap is open
    Matrix4 steeringTransform = identityMatrix();
    Matrix4 armTravelTransform = identityMatrix();
    std::optional<Matrix4> renderAdjustment;    // applied to the model only
    SlotOverrides slotOverrides;

    bool renderVisible = true;
    std::optional<std::string> savedDamage;

    double condition() const { return condition_; }
    // 0 to 1; anything else fails with "Invalid part condition".
    Result<void> setCondition(double value);

    // Parent world matrix × flap transform × local.
    Matrix4 worldMatrix() const;
    // The slot's matrix in this part's frame (overrides applied); "Missing
    // attachment slot" when the part has no slot of that id.
    Result<Matrix4> slotMatrix(std::uint32_t slotId) const;
    // Whether `other` is this part or one of its ancestors.
    bool isSelfOrAncestor(const VehiclePart* other) const;

private:
    double condition_ = 1;
};

// The world's own clock: fixed steps at 60 Hz, at most 8 per advance; the
// physics drives its own steps, so an advance only moves the clock.
struct PartClock {
    static constexpr double kFrequency = 60;
    static constexpr int kMaxSteps = 8;
    std::uint64_t tick = 0;
    double accumulator = 0;
};

struct ClockAdvance {
    int steps = 0;
    std::uint64_t backlogTicks = 0;
    double alpha = 0;
};

class PartWorld {
public:
    static constexpr std::size_t kMaxParts = 10000;

    PartWorld() = default;
    PartWorld(const PartWorld&) = delete;
    PartWorld& operator=(const PartWorld&) = delete;

    // A new free part: "World disposed", or at the limit "World part limit".
    Result<VehiclePart*> create(DefinitionRef definition);
    // Attaches `child` by its slot `ownSlot` to `parent`'s slot `parentSlot`:
    // "Part outside live world", "Attachment cycle", "Occupied attachment",
    // "Missing attachment slot". The child then sits at parent slot matrix ×
    // inverse(child slot matrix), its steering and arm travel reset.
    Result<void> install(VehiclePart& parent, std::uint32_t parentSlot, VehiclePart& child, std::uint32_t ownSlot);
    // Recomputes an installed part's `local` from the slots (after overrides changed).
    Result<void> refreshAttachment(VehiclePart& part);
    // Frees the part from its parent; it stays where it is in the world.
    Result<void> detach(VehiclePart& part);
    // Detaches the part's children and the part, then deletes it.
    Result<void> erase(VehiclePart& part);
    Result<ClockAdvance> advance(double seconds);
    // Drops every link and part; the world refuses further work.
    void dispose();

    bool disposed() const { return disposed_; }
    const std::map<std::uint32_t, std::unique_ptr<VehiclePart>>& parts() const { return parts_; }
    VehiclePart* part(std::uint32_t id) const;
    const PartClock& clock() const { return clock_; }

    bool mechanical = false;
    std::uint32_t lightMask = 0;

private:
    Result<void> checkLive(const VehiclePart& part) const;

    std::map<std::uint32_t, std::unique_ptr<VehiclePart>> parts_;
    std::uint32_t nextId_ = 1;
    bool disposed_ = false;
    PartClock clock_;
};

}  // namespace velk::vehicle
