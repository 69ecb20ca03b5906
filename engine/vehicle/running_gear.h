// Running gear alignment: a spring or shock model is drawn between two
// points of the car (its link pair, named by the render's `linked` lists), so
// it is moved, turned and stretched to span them. Only the model moves: the
// result is the part's render adjustment.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "engine/base/result.h"
#include "engine/vehicle/part_world.h"

namespace velk::vehicle {

// A model's extent in its part's frame (the mesh scaled by 0.01 and placed
// by the render pose).
struct ModelBounds {
    Vec3 min{};
    Vec3 max{};
};

// The bounds of a definition's main model; nothing when it has none.
using ModelBoundsOf = std::function<Result<std::optional<ModelBounds>>(const PartDefinition&)>;

// The link pair of a part hanging on `parentSlot` (of slot type
// `parentSlotType`): the first rule of the main render's `linkRules` (or its
// `links`) whose optional third value is absent or equals the parent slot
// and that has a second value, each id plus the corner of the parent slot.
std::optional<std::array<std::uint32_t, 2>> linkPair(const PartDefinition& definition, std::uint32_t parentSlot,
                                                     std::optional<std::uint32_t> parentSlotType);

// Fits each of `parts` (springs and shocks directly on the root) between its
// link points: lower point L and upper point U, found by searching up the
// part's parents for slots of those ids. Parts without a model, without a
// link pair, with points closer than 0.01 or a model less than 0.01 high are
// left alone.
Result<void> alignRunningGear(std::span<VehiclePart* const> parts, const ModelBoundsOf& boundsOf);

}  // namespace velk::vehicle
