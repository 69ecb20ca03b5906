/*
 * Builds triangle meshes into an ScxDraftGroup by breaking each surface into quads and passing
 * them to addQuad, which appends four vertices and two triangles to the group's vertex and index
 * lists. The helpers at the top do plain three-component vector arithmetic on Point3. Shapes whose
 * corner order is awkward to get right by hand go through addFacet, which works out the facing
 * from the corners' cross product and flips the winding when it points away from a given outward
 * direction. addBox gives its own order directly. addSweep turns a path of points, such as those
 * made by ringPathXY or coilPathY, into a square bar.
 */
#include "tools/forge/demo/mesh_shapes.h"

#include <cmath>
#include <numbers>

namespace velk::forge {
namespace {

// A full turn in radians. Segment angles are kTau * i / segments, so with 24 segments each step is
// about 0.2618 rad and i = segments lands back on angle 0.
constexpr float kTau = 2 * std::numbers::pi_v<float>;

Point3 sub(Point3 a, Point3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point3 add(Point3 a, Point3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Point3 scale(Point3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot(Point3 a, Point3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point3 cross(Point3 a, Point3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Returns a unit vector. A zero-length input gives +y instead of a division by zero, so a
// collapsed facet still gets a usable normal.
Point3 normalised(Point3 a) {
    const float length = std::sqrt(dot(a, a));
    return length > 0 ? scale(a, 1 / length) : Point3{0, 1, 0};
}

// A quad whose winding is chosen so that it faces `outward`: the shapes give
// their corners in whatever order is natural and the facet sorts it out.
void addFacet(ScxDraftGroup& group, std::array<Point3, 4> corners, Point3 outward,
              std::array<std::array<float, 2>, 4> uvs) {
    // The facing is taken from triangle 0-1-2. Its length is twice that triangle's area, so it is
    // near zero when corners 0 and 1 coincide. That happens, for example, on a loft's top facet at
    // a station with halfWidth 0.
    Point3 normal = cross(sub(corners[1], corners[0]), sub(corners[2], corners[0]));
    // The fallback uses triangle 0-2-3. The threshold is on the squared length.
    if (dot(normal, normal) < 1e-12f) normal = cross(sub(corners[2], corners[0]), sub(corners[3], corners[0]));
    // Swapping corners 1 and 3 turns the order 0,1,2,3 into 0,3,2,1. This is the same quad wound
    // the other way. The uvs move with their corners so the texture stays put, and the normal is
    // negated to match. A dot product of exactly 0 keeps the given order.
    if (dot(normal, outward) < 0) {
        std::swap(corners[1], corners[3]);
        std::swap(uvs[1], uvs[3]);
        normal = scale(normal, -1);
    }
    addQuad(group, corners, normalised(normal), uvs);
}

}  // namespace

// base is the vertex count before the push, so the six indices point at the four vertices just
// added. The two triangles 0-1-2 and 0-2-3 fan out from corner 0. For example, with 8 vertices
// already in the group, the indices added are 8,9,10,8,10,11.
void addQuad(ScxDraftGroup& group, std::array<Point3, 4> corners, Point3 normal,
             std::array<std::array<float, 2>, 4> uvs, std::uint32_t color) {
    const auto base = static_cast<std::uint32_t>(group.vertices.size());
    for (int i = 0; i < 4; ++i) group.vertices.push_back({corners[i], normal, uvs[i], color});
    for (std::uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u}) group.indices.push_back(base + index);
}

// Each face lists its corners counter-clockwise as seen from outside, with a fixed axis normal,
// assuming low is below high on every axis. All six faces share one mapping: corner 0 gets (u0,
// v1) and corner 2 gets (u1, v0), so a face's first edge runs along v1.
void addBox(ScxDraftGroup& group, Point3 low, Point3 high, std::array<float, 4> uvRect) {
    const auto [x0, y0, z0] = low;
    const auto [x1, y1, z1] = high;
    const auto [u0, v0, u1, v1] = uvRect;
    const std::array<std::array<float, 2>, 4> uv = {{{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}}};
    addQuad(group, {{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}}, {0, 0, 1}, uv);    // back (+z)
    addQuad(group, {{{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}}}, {0, 0, -1}, uv);   // front (-z)
    addQuad(group, {{{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}}}, {1, 0, 0}, uv);    // right
    addQuad(group, {{{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}}, {-1, 0, 0}, uv);   // left
    addQuad(group, {{{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}}}, {0, 1, 0}, uv);    // top
    addQuad(group, {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}}, {0, -1, 0}, uv);   // bottom
}

// Fewer than two stations produce nothing.
void addLoft(ScxDraftGroup& group, const std::vector<LoftStation>& stations) {
    if (stations.size() < 2) return;
    // u maps z linearly onto 0..1 from the first station to the last. With stations at z -200, 0
    // and 200, zSpan is 400 and the middle station gets u = 0.5. If the first and last z are
    // equal, every u is 0.
    const float zFirst = stations.front().z, zSpan = stations.back().z - zFirst;
    const auto u = [&](float z) { return zSpan != 0 ? (z - zFirst) / zSpan : 0.0f; };
    // Each pair of neighbouring stations adds four facets: the two sides at x = -halfWidth and
    // +halfWidth, then the top and the bottom. addFacet turns each one toward its axis direction.
    for (std::size_t i = 0; i + 1 < stations.size(); ++i) {
        const LoftStation& a = stations[i];
        const LoftStation& b = stations[i + 1];
        const float ua = u(a.z), ub = u(b.z);
        for (float side : {-1.0f, 1.0f}) {
            addFacet(group, {{{side * a.halfWidth, a.bottom, a.z}, {side * b.halfWidth, b.bottom, b.z},
                              {side * b.halfWidth, b.top, b.z}, {side * a.halfWidth, a.top, a.z}}},
                     {side, 0, 0}, {{{ua, 1}, {ub, 1}, {ub, 0}, {ua, 0}}});
        }
        addFacet(group, {{{-a.halfWidth, a.top, a.z}, {a.halfWidth, a.top, a.z}, {b.halfWidth, b.top, b.z},
                          {-b.halfWidth, b.top, b.z}}},
                 {0, 1, 0}, {{{ua, 0}, {ua, 1}, {ub, 1}, {ub, 0}}});
        addFacet(group, {{{-a.halfWidth, a.bottom, a.z}, {a.halfWidth, a.bottom, a.z},
                          {b.halfWidth, b.bottom, b.z}, {-b.halfWidth, b.bottom, b.z}}},
                 {0, -1, 0}, {{{ua, 0}, {ua, 1}, {ub, 1}, {ub, 0}}});
    }
    // The first station's cap is turned toward -z and the last station's toward +z. Each cap
    // covers the whole texture.
    for (const auto& [station, facing] : {std::pair{stations.front(), -1.0f}, std::pair{stations.back(), 1.0f}}) {
        addFacet(group, {{{-station.halfWidth, station.bottom, station.z}, {station.halfWidth, station.bottom, station.z},
                          {station.halfWidth, station.top, station.z}, {-station.halfWidth, station.top, station.z}}},
                 {0, 0, facing}, {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}});
    }
}

void addTubeX(ScxDraftGroup& group, float x0, float x1, float radius, int segments, bool inward) {
    for (int i = 0; i < segments; ++i) {
        const float a0 = kTau * i / segments, a1 = kTau * (i + 1) / segments, am = (a0 + a1) / 2;
        const float u0 = float(i) / segments, u1 = float(i + 1) / segments;
        const Point3 out = {0, std::cos(am), std::sin(am)};
        addFacet(group, {{{x0, radius * std::cos(a0), radius * std::sin(a0)}, {x1, radius * std::cos(a0), radius * std::sin(a0)},
                          {x1, radius * std::cos(a1), radius * std::sin(a1)}, {x0, radius * std::cos(a1), radius * std::sin(a1)}}},
                 inward ? scale(out, -1) : out, {{{u0, 0}, {u0, 1}, {u1, 1}, {u1, 0}}});
    }
}

void addRingX(ScxDraftGroup& group, float x, float innerRadius, float outerRadius, int segments, bool facingPlusX) {
    // Maps radius r at angle a into the unit square centred on (0.5, 0.5), with the outer radius
    // reaching the edge. For example, with inner 10 and outer 20, the inner corners sit 0.25 from
    // the centre.
    const auto uv = [&](float r, float a) {
        const float f = r / outerRadius / 2;
        return std::array<float, 2>{0.5f + f * std::cos(a), 0.5f + f * std::sin(a)};
    };
    for (int i = 0; i < segments; ++i) {
        const float a0 = kTau * i / segments, a1 = kTau * (i + 1) / segments;
        const auto at = [&](float r, float a) { return Point3{x, r * std::cos(a), r * std::sin(a)}; };
        // A disc's centre is a corner twice: the quad is a triangle.
        addFacet(group, {{at(innerRadius, a0), at(outerRadius, a0), at(outerRadius, a1), at(innerRadius, a1)}},
                 {facingPlusX ? 1.0f : -1.0f, 0, 0},
                 {{uv(innerRadius, a0), uv(outerRadius, a0), uv(outerRadius, a1), uv(innerRadius, a1)}});
    }
}

// Paths with fewer than two points produce nothing.
void addSweep(ScxDraftGroup& group, const std::vector<Point3>& path, float half, bool closed) {
    const std::size_t count = path.size();
    if (count < 2) return;
    // The square section at each point of the path, across its direction.
    std::vector<std::array<Point3, 4>> sections;
    for (std::size_t i = 0; i < count; ++i) {
        // The tangent is a central difference between a point's neighbours. On an open path the
        // ends clamp to themselves, so the first point uses path[1] - path[0]. A closed path wraps
        // around its ends.
        const Point3 next = path[closed ? (i + 1) % count : std::min(i + 1, count - 1)];
        const Point3 previous = path[closed ? (i + count - 1) % count : (i == 0 ? 0 : i - 1)];
        const Point3 tangent = normalised(sub(next, previous));
        // When the tangent is nearly vertical, the reference switches to +x so that the cross
        // product below does not vanish.
        const Point3 up = std::abs(tangent[1]) > 0.9f ? Point3{1, 0, 0} : Point3{0, 1, 0};
        // side and lift form, together with the tangent, a right-angled frame across the path.
        const Point3 side = normalised(cross(tangent, up));
        const Point3 lift = normalised(cross(side, tangent));
        const Point3 s = scale(side, half), l = scale(lift, half);
        // The corners go around the square as +side+lift, -side+lift, -side-lift, +side-lift.
        // Corner k of one section is joined to corner k of the next.
        sections.push_back({add(add(path[i], s), l), add(sub(path[i], s), l), sub(sub(path[i], s), l),
                            sub(add(path[i], s), l)});
    }
    // A closed path gets one extra span from the last point back to the first, through the % count
    // indexing.
    const std::size_t spans = closed ? count : count - 1;
    for (std::size_t i = 0; i < spans; ++i) {
        const auto& a = sections[i];
        const auto& b = sections[(i + 1) % count];
        // The outward reference for each face is its centre minus the midpoint of the path
        // segment. This points away from the path even where the frames twist between points.
        const Point3 middle = scale(add(path[i], path[(i + 1) % count]), 0.5f);
        for (int k = 0; k < 4; ++k) {
            const int m = (k + 1) % 4;
            const Point3 centre = scale(add(add(a[k], a[m]), add(b[k], b[m])), 0.25f);
            addFacet(group, {{a[k], a[m], b[m], b[k]}}, sub(centre, middle), {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
        }
    }
}

// Returns segments points without repeating the first, so it is meant for a closed sweep.
std::vector<Point3> ringPathXY(Point3 centre, float radius, int segments) {
    std::vector<Point3> path;
    for (int i = 0; i < segments; ++i) {
        const float a = kTau * i / segments;
        path.push_back({centre[0] + radius * std::cos(a), centre[1] + radius * std::sin(a), centre[2]});
    }
    return path;
}

// Returns turns * 16 + 1 points, with both ends included. The angle keeps growing past kTau while
// y rises linearly. For example, 2 turns give 33 points, and point 16 sits halfway between y0 and
// y1.
std::vector<Point3> coilPathY(float y0, float y1, float radius, int turns) {
    constexpr int kPerTurn = 16;
    std::vector<Point3> path;
    const int points = turns * kPerTurn;
    for (int i = 0; i <= points; ++i) {
        const float a = kTau * i / kPerTurn;
        path.push_back({radius * std::cos(a), y0 + (y1 - y0) * i / points, radius * std::sin(a)});
    }
    return path;
}

// Each segment adds a side quad plus one wedge to each cap. A wedge lists the centre as both
// corner 0 and corner 3, so the second triangle addQuad makes has zero area.
void addCylinderY(ScxDraftGroup& group, float x, float z, float y0, float y1, float radius, int segments) {
    for (int i = 0; i < segments; ++i) {
        const float a0 = kTau * i / segments, a1 = kTau * (i + 1) / segments, am = (a0 + a1) / 2;
        const float u0 = float(i) / segments, u1 = float(i + 1) / segments;
        const auto at = [&](float a, float y) { return Point3{x + radius * std::cos(a), y, z + radius * std::sin(a)}; };
        addFacet(group, {{at(a0, y0), at(a1, y0), at(a1, y1), at(a0, y1)}}, {std::cos(am), 0, std::sin(am)},
                 {{{u0, 1}, {u1, 1}, {u1, 0}, {u0, 0}}});
        // The caps' uvs put the centre at (0.5, 0.5). addFacet turns the top wedges toward +y and
        // the bottom wedges toward -y.
        const Point3 bottom = {x, y0, z}, top = {x, y1, z};
        addFacet(group, {{top, at(a0, y1), at(a1, y1), top}}, {0, 1, 0}, {{{0.5f, 0.5f}, {0, 0}, {1, 0}, {0.5f, 0.5f}}});
        addFacet(group, {{bottom, at(a0, y0), at(a1, y0), bottom}}, {0, -1, 0},
                 {{{0.5f, 0.5f}, {0, 0}, {1, 0}, {0.5f, 0.5f}}});
    }
}

}  // namespace velk::forge
