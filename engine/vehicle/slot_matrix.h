// Where a slot sits in its part's frame: the base frame its type names (the
// part itself, the steering frame, or a wheel frame shifted by the part's
// wheel-frame offsets) times the slot's pose, with the part's per-slot
// position and rotation overrides applied.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "engine/base/result.h"
#include "engine/vehicle/part_config.h"

namespace velk::vehicle {

// Per-part changes to where slots and wheel frames sit.
struct SlotOverrides {
    std::map<std::uint32_t, Vec3> positions;       // replace the CFG position of the slot of that id
    std::map<std::uint32_t, Matrix4> rotations;    // replace the CFG rotation (a pure rotation matrix)
    double wheelFrameOffsetY = 0;                  // added to every wheel frame's y
    std::vector<Vec3> wheelFrameOffsets;           // added to wheel frame i (missing entries: none)
};

// The slot's matrix in its part's frame; fails as the slot frame rules do.
Result<Matrix4> slotMatrix(const PartConfig& config, const SlotConfig& slot, const SlotOverrides& overrides);

// The rotation part of a pose (Ry · Rx · Rz) as a matrix without translation.
Matrix4 rotationMatrix(const Vec3& rotation);

// The inverse of a matrix whose last row is (0, 0, 0, 1); a singular one
// gives the identity (slot and pose matrices are never singular).
Matrix4 affineInverse(const Matrix4& m);

}  // namespace velk::vehicle
