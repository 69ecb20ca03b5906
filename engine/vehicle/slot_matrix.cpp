/*
 * Computes where a slot sits in its part's frame and inverts affine matrices. `slotMatrix` asks
 * `slotFrame` which base frame the slot uses. It builds that base from the identity, the steering
 * pose or a wheel pose with offsets. It then builds the slot's own pose from overrides or the
 * config and returns base times pose.
 */
#include "engine/vehicle/slot_matrix.h"

#include <cmath>

namespace velk::vehicle {

// A pose at the origin, so the matrix carries only the rotation.
Matrix4 rotationMatrix(const Vec3& rotation) { return poseMatrix(Pose{{0, 0, 0}, rotation}); }

Result<Matrix4> slotMatrix(const PartConfig& config, const SlotConfig& slot, const SlotOverrides& overrides) {
    const SlotFrame frame = TRY(slotFrame(config, slot));
    Matrix4 base = identityMatrix();
    switch (frame.kind) {
        case SlotFrameKind::Part: break;
        case SlotFrameKind::Steering: base = poseMatrix(*config.steering); break;
        case SlotFrameKind::Wheel: {
            base = poseMatrix(config.wheels[frame.wheelIndex].pose);
            // The per-wheel offset list may be shorter than the wheel list. Wheels past its end
            // get no per-wheel shift but still get `wheelFrameOffsetY`. For example, offset y 0.1
            // plus `wheelFrameOffsetY` 0.05 raises the frame by 0.15.
            if (frame.wheelIndex < overrides.wheelFrameOffsets.size()) {
                const Vec3& offset = overrides.wheelFrameOffsets[frame.wheelIndex];
                for (int axis = 0; axis < 3; ++axis) base[axis][3] += offset[axis];
            }
            base[1][3] += overrides.wheelFrameOffsetY;
            break;
        }
    }
    const auto position = overrides.positions.find(slot.id);
    const auto rotation = overrides.rotations.find(slot.id);
    // A rotation override replaces the whole 3×3 block and a position override only the
    // translation, so either can apply alone. Column 3 is written after the rotation is chosen, so
    // any translation inside an override matrix is replaced.
    Matrix4 pose = rotation != overrides.rotations.end() ? rotation->second : rotationMatrix(slot.pose.rotation);
    const Vec3& at = position != overrides.positions.end() ? position->second : slot.pose.position;
    for (int axis = 0; axis < 3; ++axis) pose[axis][3] = at[axis];
    return multiply(base, pose);
}

Matrix4 affineInverse(const Matrix4& m) {
    // The 3×3 part by its adjugate, then the translation moved back through it.
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double c00 = e * i - f * h, c01 = c * h - b * i, c02 = b * f - c * e;
    const double c10 = f * g - d * i, c11 = a * i - c * g, c12 = c * d - a * f;
    const double c20 = d * h - e * g, c21 = b * g - a * h, c22 = a * e - b * d;
    // The cofactors are stored transposed, which makes them the adjugate, so r below is the
    // inverse 3×3 block. The determinant is expanded along the first row.
    const double determinant = a * c00 + b * c10 + c * c20;
    // A zero or non-finite determinant returns the identity instead of dividing.
    if (determinant == 0 || !std::isfinite(determinant)) return identityMatrix();
    const double s = 1 / determinant;
    Matrix4 out = identityMatrix();
    const double r[3][3] = {{c00 * s, c01 * s, c02 * s}, {c10 * s, c11 * s, c12 * s}, {c20 * s, c21 * s, c22 * s}};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) out[row][column] = r[row][column];
        // The inverse translation is −R⁻¹t; a pure translation by (1, 2, 3) gives (−1, −2, −3).
        out[row][3] = -(r[row][0] * m[0][3] + r[row][1] * m[1][3] + r[row][2] * m[2][3]);
    }
    return out;
}

}  // namespace velk::vehicle
