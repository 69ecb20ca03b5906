// Contacts between oriented boxes (car bodies, static boxes): a separating
// axis test that gives the axis of least penetration, its depth and a point
// on the contact.
#pragma once

#include <optional>

#include "engine/vehicle/vehicle_ground.h"

namespace velk::vehicle {

struct BoxOverlap {
    Vec3 normal{};  // unit, pointing from the first box towards the second
    double depth = 0;
    Vec3 point{};   // a point of the contact (the average of corners inside the other box)
};

// Nothing when the boxes are apart.
std::optional<BoxOverlap> overlapBoxes(const OrientedBox& a, const OrientedBox& b);

// An axis-aligned box as an oriented one.
OrientedBox alignedBox(const Vec3& min, const Vec3& max);

}  // namespace velk::vehicle
