/*
 * Tests two oriented boxes for overlap with the separating axis test. It reports the axis of least
 * penetration, the depth and a contact point. Columns 0 to 2 of a box's matrix are its axes,
 * column 3 its centre, and half holds its half-extents along those axes. overlapBoxes projects
 * both boxes on fifteen axes, stops at the first gap and keeps the smallest overlap. It then
 * averages the corners of each box lying inside the other.
 */
#include "engine/vehicle/car_contacts.h"

#include <array>
#include <cmath>
#include <limits>

#include "engine/vehicle/rigid_body.h"

namespace velk::vehicle {
namespace {

Vec3 column(const Matrix4& m, int c) { return {m[0][c], m[1][c], m[2][c]}; }
Vec3 centreOf(const OrientedBox& box) { return column(box.matrix, 3); }

// The box's extent along the axis is the sum of each half-extent times how far that box axis leans
// onto it.
double projectedRadius(const OrientedBox& box, const Vec3& axis) {
    double r = 0;
    for (int i = 0; i < 3; ++i) {
        r += box.half[i] * std::fabs(dot(column(box.matrix, i), axis));
    }
    return r;
}

std::array<Vec3, 8> cornersOf(const OrientedBox& box) {
    std::array<Vec3, 8> corners{};
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i pick the sign on each axis, so 0..7 enumerate every corner once.
        const Vec3 local{(i & 1) ? box.half[0] : -box.half[0], (i & 2) ? box.half[1] : -box.half[1],
                         (i & 4) ? box.half[2] : -box.half[2]};
        corners[i] = transformPoint(box.matrix, local);
    }
    return corners;
}

bool inside(const OrientedBox& box, const Vec3& point) {
    const Vec3 d = point - centreOf(box);
    for (int i = 0; i < 3; ++i) {
        // The small tolerance lets a corner lying exactly on a face count as inside.
        if (std::fabs(dot(d, column(box.matrix, i))) > box.half[i] + 1e-9) {
            return false;
        }
    }
    return true;
}

}  // namespace

OrientedBox alignedBox(const Vec3& min, const Vec3& max) {
    OrientedBox box;
    // No rotation, with the centre at the midpoint and half the span as half-extents.
    box.matrix = translationMatrix((min + max) * 0.5);
    box.half = (max - min) * 0.5;
    return box;
}

std::optional<BoxOverlap> overlapBoxes(const OrientedBox& a, const OrientedBox& b) {
    // The fifteen candidate axes: three faces of each box and the nine edge pairs.
    std::array<Vec3, 15> axes{};
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        axes[count++] = column(a.matrix, i);
    }
    for (int i = 0; i < 3; ++i) {
        axes[count++] = column(b.matrix, i);
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            axes[count++] = cross(column(a.matrix, i), column(b.matrix, j));
        }
    }
    const Vec3 between = centreOf(b) - centreOf(a);
    BoxOverlap best;
    best.depth = std::numeric_limits<double>::infinity();
    for (const Vec3& candidate : axes) {
        const double l = length(candidate);
        // The cross product of near-parallel edges is near zero and cannot be normalised.
        if (l < 1e-6) {
            continue;  // parallel edges: covered by the face axes
        }
        const Vec3 axis = candidate * (1.0 / l);
        const double distance = dot(between, axis);
        // Overlap is the sum of the projected radii minus the centre gap. Zero means touching and
        // counts as apart.
        const double overlap = projectedRadius(a, axis) + projectedRadius(b, axis) - std::fabs(distance);
        if (overlap <= 0) {
            return std::nullopt;
        }
        if (overlap < best.depth) {
            best.depth = overlap;
            // Flipped so the normal always points from a towards b.
            best.normal = distance < 0 ? -axis : axis;
        }
    }
    // The contact point: corners of each box inside the other, else the midpoint.
    Vec3 sum{};
    int inner = 0;
    for (const Vec3& corner : cornersOf(a)) {
        if (inside(b, corner)) {
            sum = sum + corner;
            ++inner;
        }
    }
    for (const Vec3& corner : cornersOf(b)) {
        if (inside(a, corner)) {
            sum = sum + corner;
            ++inner;
        }
    }
    // With no corner inside either box, such as crossing edges, the midpoint of the centres stands
    // in.
    best.point = inner > 0 ? sum * (1.0 / inner) : (centreOf(a) + centreOf(b)) * 0.5;
    return best;
}

}  // namespace velk::vehicle
