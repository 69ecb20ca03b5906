// The natives of java.lang.Vector3 (float fields x, y, z) and java.lang.Ypr
// (float fields y yaw, p pitch, r roll, in radians), and the rotation maths
// behind them. Results are computed in double precision and stored as
// 32-bit floats.
#pragma once

#include <array>

#include "engine/base/result.h"
// The registry first: the environment's header uses the names it brings in.
#include "engine/script/natives/native_registry.h"
#include "engine/script/natives/native_environment.h"

namespace velk::script {

Result<void> registerGeometryNatives(NativeRegistry& registry, NativeEnvironment& environment);

namespace geometry {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
struct Angles {
    double yaw = 0, pitch = 0, roll = 0;
};
// Row-major: m[row][column].
using Matrix3 = std::array<std::array<double, 3>, 3>;

// The orientation's rotation: yaw about y, then pitch about x, then roll
// about z (R = Ry(yaw) · Rx(pitch) · Rz(roll)).
Matrix3 rotationMatrix(const Angles& angles);
Matrix3 multiply(const Matrix3& a, const Matrix3& b);
Vec3 transform(const Matrix3& m, const Vec3& v);

// The direction an orientation faces: the negated third column.
Vec3 facing(const Angles& angles);
// The orientation that faces along v, without roll.
Angles anglesFacing(const Vec3& v);
// The angles of a rotation matrix, as Ypr.mul reads them back.
Angles anglesOf(const Matrix3& p);
// Ypr.mul: matrix(b) × matrix(a) read back as angles.
Angles combine(const Angles& a, const Angles& b);
// v rotated about the normalised axis by the angle (right-hand rule,
// Rodrigues' formula); v unchanged when the axis's squared length is below
// 1e-6, too short to give a direction.
Vec3 rotateAbout(const Vec3& v, const Vec3& axis, double angle);

}  // namespace geometry

}  // namespace velk::script
