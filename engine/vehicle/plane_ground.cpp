/*
 * Answers ground queries for one plane plus static axis-aligned boxes. Height, normal and surface
 * come from the plane equation, while point and body contacts are found only against the boxes,
 * keeping the deepest overlap.
 */
#include "engine/vehicle/plane_ground.h"

#include <algorithm>
#include <cmath>

#include "engine/vehicle/car_contacts.h"
#include "engine/vehicle/rigid_body.h"

namespace velk::vehicle {

PlaneGround::PlaneGround(Vec3 point, Vec3 normal, SurfaceKind surface)
    : point_(point), normal_(normalized(normal)), surface_(surface) {
    // A normal whose y is at most 0.05, or NaN, is replaced by straight up.
    if (!(normal_[1] > 0.05)) {
        normal_ = {0, 1, 0};  // a wall is not a ground: keep the plane drivable
    }
}

double PlaneGround::heightAt(double x, double z) const {
    // Solves normal · (p - point) = 0 for y; with normal (0, 1, 0) the height is point's y
    // everywhere.
    return point_[1] - (normal_[0] * (x - point_[0]) + normal_[2] * (z - point_[2])) / normal_[1];
}

std::optional<GroundSample> PlaneGround::sample(double x, double z, std::optional<double>) const {
    return GroundSample{heightAt(x, z), normal_, surface_};
}

std::optional<GroundContact> PlaneGround::contact(const Vec3& point, double radius, bool includeBoxes,
                                                  double) const {
    // The plane itself never yields a contact here; only boxes do, and only when asked for.
    if (!includeBoxes) {
        return std::nullopt;
    }
    std::optional<GroundContact> deepest;
    for (const GroundBox& box : boxes_) {
        // Clamping each coordinate into the box gives the box point nearest the centre.
        const Vec3 closest{std::clamp(point[0], box.min[0], box.max[0]), std::clamp(point[1], box.min[1], box.max[1]),
                           std::clamp(point[2], box.min[2], box.max[2])};
        const Vec3 away = point - closest;
        const double distance = length(away);
        if (distance >= radius) {
            continue;
        }
        GroundContact hit;
        // Centre outside the box: push along the line from the box to the centre, by radius minus
        // distance.
        if (distance > 1e-9) {
            hit.normal = away * (1.0 / distance);
            hit.depth = radius - distance;
        } else {
            // The centre is inside the box: leave through the nearest face.
            double best = std::numeric_limits<double>::infinity();
            for (int axis = 0; axis < 3; ++axis) {
                for (int side = 0; side < 2; ++side) {
                    const double gap = side == 0 ? point[axis] - box.min[axis] : box.max[axis] - point[axis];
                    if (gap < best) {
                        best = gap;
                        hit.normal = {0, 0, 0};
                        hit.normal[axis] = side == 0 ? -1 : 1;
                    }
                }
            }
            // Depth is the gap to the nearest face plus the radius, enough to push the whole
            // sphere out through that face.
            hit.depth = best + radius;
        }
        hit.point = closest;
        // The strict comparison keeps the earlier box when two depths tie.
        if (!deepest || hit.depth > deepest->depth) {
            deepest = hit;
        }
    }
    return deepest;
}

std::optional<GroundContact> PlaneGround::bodyContact(const OrientedBox& body) {
    std::optional<GroundContact> deepest;
    for (const GroundBox& box : boxes_) {
        const auto overlap = overlapBoxes(alignedBox(box.min, box.max), body);
        if (overlap && (!deepest || overlap->depth > deepest->depth)) {
            // The overlap's normal points from the static box to the body: the way out.
            deepest = GroundContact{overlap->point, overlap->normal, overlap->depth};
        }
    }
    return deepest;
}

}  // namespace velk::vehicle
