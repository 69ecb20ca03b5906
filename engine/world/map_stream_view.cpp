/*
 * Turns a view-projection matrix into six unit-normal clip planes and tests spheres and boxes
 * against them, keeping anything not wholly outside a plane. mapTooSmall adds the
 * distance-and-size rule the streamer uses to leave out far, tiny objects.
 */
#include "engine/world/map_stream_view.h"

#include <cmath>

#include "engine/world/map_collision_math.h"

namespace velk::world {

MapFrustum::MapFrustum(const Matrix4& m) {
    // Gribb and Hartmann: each clip-space bound is the last row plus or
    // minus one of the others.
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            std::array<double, 4>& plane = planes_[axis * 2 + side];
            double sign = side == 0 ? 1 : -1;
            // Side 0 adds the axis row to the w row and side 1 subtracts it; for axis 2 that gives
            // the near plane w + z ≥ 0 and the far plane w − z ≥ 0.
            for (int column = 0; column < 4; ++column) plane[column] = m[3][column] + sign * m[axis][column];
            double size = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
            if (size > 0) {
                for (double& value : plane) value /= size;
            }
        }
    }
}

bool MapFrustum::meetsSphere(const Vec3& c, double radius) const {
    for (const auto& p : planes_) {
        if (p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] < -radius) return false;
    }
    return true;
}

bool MapFrustum::meetsBox(const MapAabb& box) const {
    for (const auto& p : planes_) {
        // The corner farthest along the plane's normal.
        double x = p[0] >= 0 ? box.max[0] : box.min[0];
        double y = p[1] >= 0 ? box.max[1] : box.min[1];
        double z = p[2] >= 0 ? box.max[2] : box.min[2];
        // If even the corner farthest along the normal lies behind this plane, the whole box does.
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0) return false;
    }
    return true;
}

bool mapTooSmall(const Vec3& eye, const Vec3& centre, double radius, double pixelScale, double farCullPixels) {
    double distance = geo::length(geo::sub(centre, eye));
    if (distance - radius < kMapFarCullNear) return false;
    // The projected radius in pixels: radius 1 m at 100 m with pixelScale 800 covers 8 pixels.
    return radius * pixelScale / distance < farCullPixels;
}

}  // namespace velk::world
