// What the camera sees, for the map streamer: the view frustum of a
// view-projection matrix (row-major, column vectors, clip z from −w to w),
// and the far-small rule that leaves out objects too small to matter.
#pragma once

#include <array>

#include "engine/vehicle/part_config.h"
#include "engine/world/map_collision.h"

namespace velk::world {

class MapFrustum {
public:
    explicit MapFrustum(const Matrix4& viewProjection);

    bool meetsSphere(const Vec3& centre, double radius) const;
    bool meetsBox(const MapAabb& box) const;

private:
    std::array<std::array<double, 4>, 6> planes_{};  // a x + b y + c z + d ≥ 0 inside, (a, b, c) unit
};

// Objects nearer than this are always drawn, however small.
inline constexpr double kMapFarCullNear = 40;

// Whether a sphere seen from the eye is too small to draw: at least 40 m
// beyond its surface, and covering fewer than farCullPixels pixels of radius
// (pixelScale: the view's vertical focal length in pixels).
bool mapTooSmall(const Vec3& eye, const Vec3& centre, double radius, double pixelScale, double farCullPixels);

}  // namespace velk::world
