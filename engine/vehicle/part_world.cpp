/*
 * Keeps one car's parts in an id-keyed map that owns them, linked into a tree by raw parent
 * pointers and per-slot child pointers. Installing derives a child's local matrix from the two
 * slot matrices, refreshing recomputes it after overrides change, and detaching bakes the current
 * world matrix into local so the part stays put. Each tree operation first checks that the part
 * belongs to this live world. Disposing clears every link and part and leaves the world refusing
 * work; advance only moves a fixed-step clock.
 */
#include "engine/vehicle/part_world.h"

#include <cmath>

namespace velk::vehicle {

Result<void> VehiclePart::setCondition(double value) {
    // The check is written negated so NaN fails as well; the range is closed, so 0 and 1 are
    // accepted.
    if (!(value >= 0 && value <= 1)) return fail("Invalid part condition");
    condition_ = value;
    return {};
}

Matrix4 VehiclePart::worldMatrix() const {
    // Recurses up the parent chain; install refuses cycles, so the recursion ends at a root.
    Matrix4 above = parent ? parent->worldMatrix() : identityMatrix();
    if (flapTransform) above = multiply(above, *flapTransform);
    return multiply(above, local);
}

Result<Matrix4> VehiclePart::slotMatrix(std::uint32_t slotId) const {
    const SlotConfig* slot = definition->slot(slotId);
    if (!slot) return fail("Missing attachment slot");
    return vehicle::slotMatrix(definition->config, *slot, slotOverrides);
}

bool VehiclePart::isSelfOrAncestor(const VehiclePart* other) const {
    for (const VehiclePart* at = this; at; at = at->parent) {
        if (at == other) return true;
    }
    return false;
}

VehiclePart* PartWorld::part(std::uint32_t id) const {
    const auto found = parts_.find(id);
    return found != parts_.end() ? found->second.get() : nullptr;
}

Result<VehiclePart*> PartWorld::create(DefinitionRef definition) {
    if (disposed_) return fail("World disposed");
    if (parts_.size() >= kMaxParts) return fail("World part limit");
    auto part = std::make_unique<VehiclePart>();
    part->world = this;
    part->id = nextId_++;
    part->definition = std::move(definition);
    VehiclePart* created = part.get();
    parts_.emplace(created->id, std::move(part));
    return created;
}

Result<void> PartWorld::checkLive(const VehiclePart& part) const {
    // A part counts as live only when its world pointer is this world and the map entry for its id
    // is that very object.
    if (disposed_ || part.world != this || PartWorld::part(part.id) != &part) return fail("Part outside live world");
    return {};
}

Result<void> PartWorld::install(VehiclePart& parent, std::uint32_t parentSlot, VehiclePart& child,
                                std::uint32_t ownSlot) {
    TRY(checkLive(parent));
    TRY(checkLive(child));
    // A part on itself or below itself would make the tree a loop.
    if (parent.isSelfOrAncestor(&child)) return fail("Attachment cycle");
    if (child.parent || parent.children.contains(parentSlot) || child.children.contains(ownSlot)) {
        return fail("Occupied attachment");
    }
    // Both slot matrices are read before any link changes, so a missing slot fails with the tree
    // untouched.
    const Matrix4 parentMatrix = TRY(parent.slotMatrix(parentSlot));
    const Matrix4 childMatrix = TRY(child.slotMatrix(ownSlot));
    child.parent = &parent;
    child.parentSlot = parentSlot;
    child.ownSlot = ownSlot;
    parent.children[parentSlot] = &child;
    // Parent slot × inverse(child slot) puts the child's slot frame onto the parent's: a parent
    // slot at y = 1 and a child slot at the origin give a local translation of y = 1.
    child.local = multiply(parentMatrix, affineInverse(childMatrix));
    child.steeringTransform = identityMatrix();
    child.armTravelTransform = identityMatrix();
    return {};
}

Result<void> PartWorld::refreshAttachment(VehiclePart& part) {
    TRY(checkLive(part));
    if (!part.parent) return {};
    const Matrix4 parentMatrix = TRY(part.parent->slotMatrix(part.parentSlot));
    const Matrix4 childMatrix = TRY(part.slotMatrix(part.ownSlot));
    part.local = multiply(parentMatrix, affineInverse(childMatrix));
    return {};
}

Result<void> PartWorld::detach(VehiclePart& part) {
    TRY(checkLive(part));
    if (!part.parent) return {};
    // Captured before unlinking, flap included, and kept as the local of the new root.
    const Matrix4 where = part.worldMatrix();
    part.parent->children.erase(part.parentSlot);
    part.parent = nullptr;
    part.parentSlot = 0;
    part.ownSlot = 0;
    part.flapTransform.reset();
    part.local = where;
    return {};
}

Result<void> PartWorld::erase(VehiclePart& part) {
    TRY(checkLive(part));
    while (!part.children.empty()) TRY(detach(*part.children.begin()->second));
    TRY(detach(part));
    parts_.erase(part.id);
    return {};
}

Result<ClockAdvance> PartWorld::advance(double seconds) {
    if (disposed_) return fail("World disposed");
    if (!std::isfinite(seconds) || seconds < 0) return fail("Invalid elapsed time");
    constexpr double dt = 1 / PartClock::kFrequency;
    clock_.accumulator += seconds;
    ClockAdvance result;
    // The dt × 1e-10 slack lets an accumulator a rounding error below dt still count as a full
    // step.
    while (clock_.accumulator + dt * 1e-10 >= dt && result.steps < PartClock::kMaxSteps) {
        ++clock_.tick;
        ++result.steps;
        clock_.accumulator = std::max(0.0, clock_.accumulator - dt);
    }
    // Whole steps left after the cap: 60.5 frames of time with 8 steps taken leave 52.5, so the
    // backlog is 52.
    result.backlogTicks = static_cast<std::uint64_t>(std::max(0.0, std::floor((clock_.accumulator + dt * 1e-10) / dt)));
    // The fraction of a step left over, clamped to 1 while a backlog remains.
    result.alpha = std::min(1.0, clock_.accumulator / dt);
    return result;
}

void PartWorld::dispose() {
    for (auto& [id, part] : parts_) {
        part->parent = nullptr;
        part->children.clear();
        part->world = nullptr;
    }
    parts_.clear();
    disposed_ = true;
}

}  // namespace velk::vehicle
