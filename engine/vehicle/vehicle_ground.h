// What a vehicle stands on and bumps into, as the physics step asks it:
// the drivable surface under a wheel, point contacts against walls and
// boxes, and the contact of the car body's oriented box. A loaded map
// answers through its terrain and collision indices; tests and the empty
// test area answer with a plane.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/vehicle/part_config.h"

namespace velk::vehicle {

// Chosen from the face's texture name; skid marks, tyre grip and tyre
// sounds differ by it.
enum class SurfaceKind : std::uint8_t { Road, Dirt, Grass };

struct GroundSample {
    double height = 0;
    Vec3 normal{0, 1, 0};
    SurfaceKind surface = SurfaceKind::Road;
};

struct GroundContact {
    Vec3 point{};
    Vec3 normal{0, 1, 0};
    double depth = 0;
};

// An oriented box in world space: the pose (rotation and translation, no
// scale) and its three half extents in metres.
struct OrientedBox {
    Matrix4 matrix{};
    Vec3 half{};
};

class VehicleGround {
public:
    virtual ~VehicleGround() = default;

    // The highest drivable surface under (x, z), or, with a limit, the
    // highest one no more than half a metre above it (a road under a bridge).
    virtual std::optional<GroundSample> sample(double x, double z,
                                               std::optional<double> maxHeight) const = 0;

    // The deepest contact of a sphere (flattened when verticalRadius < radius)
    // against walls and, when asked, static boxes.
    virtual std::optional<GroundContact> contact(const Vec3& point, double radius, bool includeBoxes,
                                                 double verticalRadius) const = 0;

    // The deepest contact of a car body against static boxes. Movable props
    // take their hit themselves (they push back through the prop rules), so
    // this may change the world: it is not const.
    virtual std::optional<GroundContact> bodyContact(const OrientedBox& body) = 0;
};

}  // namespace velk::vehicle
