/*
 * Holds a map's static collision geometry of two kinds: steep triangles kept as walls, and
 * oriented boxes keyed by id. Each kind is indexed in a grid of horizontal cells with text keys.
 * Walls come from model meshes or from a flat corner list. Boxes are added one by one through
 * addBox, which returns a remover, or are replaced all at once from physics-box entries; every box
 * change bumps revision_. contact tests a sphere, optionally flattened, against walls and
 * non-interactive boxes. bodyContact runs a separating-axis test of a body box against the boxes
 * and runs the callbacks of interactive ones, and support casts a ray down onto box tops.
 */
#include "engine/world/map_collision.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/world/map_collision_math.h"

namespace velk::world {

using namespace geo;

namespace {

// Each wall or box is registered in every cell its bounds cover, widened by this margin on each
// side.
constexpr double kWallCellMargin = 0.3;   // walls and boxes reach a little into neighbour cells
constexpr double kMaxWallNormalY = 0.7;   // flatter triangles are ground, not walls
// Walls lying wholly below this height or wholly above kHighestWall are not stored.
constexpr double kLowestWall = -20;
constexpr double kHighestWall = 50;

// Each half extent must be finite and strictly positive; a zero extent is refused.
bool validHalf(const Vec3& half) {
    for (double value : half) {
        if (!std::isfinite(value) || value <= 0) return false;
    }
    return true;
}

bool finiteMatrix(const Matrix4& matrix) {
    for (const auto& row : matrix) {
        for (double value : row) {
            if (!std::isfinite(value)) return false;
        }
    }
    return true;
}

// Ericson's closest point on a triangle (Real-Time Collision Detection 5.1.5).
Vec3 closestOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
    // Classifies p by dot products into the region of a vertex, an edge or the face, and returns
    // the closest point of that region.
    Vec3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    Vec3 bp = sub(p, b);
    double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return add(a, scale(ab, d1 / (d1 - d3)));
    Vec3 cp = sub(p, c);
    double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return add(a, scale(ac, d2 / (d2 - d6)));
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        return add(b, scale(sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    }
    // The interior case: vb and vc become the barycentric weights along ab and ac.
    double denominator = 1 / (va + vb + vc);
    return add(a, add(scale(ab, vb * denominator), scale(ac, vc * denominator)));
}

// A flattened query looks at the wall's horizontal cross-section at one
// height: the segment where that plane cuts the triangle, and the point of it
// nearest to p in x and z.
std::optional<Vec3> closestOnSection(const Vec3& p, const std::array<Vec3, 3>& corners, double height) {
    // Up to six cuts: a side lying in the plane adds both its ends, and a crossing side adds one
    // point. A vertex on the plane is added once for each side that touches it.
    std::array<Vec3, 6> cuts{};
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        const Vec3& from = corners[i];
        const Vec3& to = corners[(i + 1) % 3];
        if (from[1] == height && to[1] == height) {
            cuts[count++] = from;
            cuts[count++] = to;
        } else if (from[1] != to[1] && (from[1] - height) * (to[1] - height) <= 0) {
            double t = (height - from[1]) / (to[1] - from[1]);
            cuts[count++] = add(from, scale(sub(to, from), t));
        }
    }
    // The plane misses the triangle.
    if (count == 0) return std::nullopt;
    // The segment runs from the first cut to the one farthest from it.
    Vec3 start = cuts[0], end = cuts[0];
    double farthest = 0;
    for (int i = 1; i < count; ++i) {
        double dx = cuts[i][0] - start[0], dz = cuts[i][2] - start[2];
        if (dx * dx + dz * dz > farthest) {
            farthest = dx * dx + dz * dz;
            end = cuts[i];
        }
    }
    double t = 0;
    if (farthest > 0) {
        // Projects p onto the segment in x and z and clamps. With start x 0, end x 2 and p.x 3
        // this gives t 1.5, clamped to 1, so the result is the end point.
        t = ((p[0] - start[0]) * (end[0] - start[0]) + (p[2] - start[2]) * (end[2] - start[2])) / farthest;
        t = std::clamp(t, 0.0, 1.0);
    }
    return Vec3{start[0] + (end[0] - start[0]) * t, height, start[2] + (end[2] - start[2]) * t};
}

// The axes (unit) and half extents of a box's pose, allowing for a scale in
// its matrix.
void boxFrame(const Matrix4& matrix, const Vec3& half, std::array<Vec3, 3>& axes, Vec3& extents) {
    for (int i = 0; i < 3; ++i) {
        // Column i of the upper 3×3 is the box's axis i. Its length is the scale along that axis,
        // so a column of length 2 with half 0.5 gives an extent of 1.
        Vec3 column{matrix[0][i], matrix[1][i], matrix[2][i]};
        double size = length(column);
        axes[i] = size > 0 ? scale(column, 1 / size) : Vec3{0, 0, 0};
        extents[i] = half[i] * size;
    }
}

Vec3 clampIntoBox(const MapCollisionBox& box, const Vec3& point) {
    // Maps the point into the box's frame, clamps it to the half extents and maps it back, which
    // gives the box's nearest point to it.
    Vec3 local = vehicle::transformPoint(box.inverse, point);
    for (int i = 0; i < 3; ++i) local[i] = std::clamp(local[i], -box.half[i], box.half[i]);
    return vehicle::transformPoint(box.matrix, local);
}

}  // namespace

void MapBoxRemover::operator()() {
    // Removes the box once; the owner is then cleared, so a second call does nothing.
    if (owner_ == nullptr) return;
    owner_->removeBox(id_);
    owner_ = nullptr;
}

Matrix4 mapInverseAffine(const Matrix4& m) {
    // Inverse of the upper 3×3 by cofactors, then the translation.
    double a = m[0][0], b = m[0][1], c = m[0][2];
    double d = m[1][0], e = m[1][1], f = m[1][2];
    double g = m[2][0], h = m[2][1], i = m[2][2];
    double cofactor00 = e * i - f * h, cofactor01 = f * g - d * i, cofactor02 = d * h - e * g;
    double determinant = a * cofactor00 + b * cofactor01 + c * cofactor02;
    Matrix4 inverse = vehicle::identityMatrix();
    // A singular or non-finite 3×3 yields the identity instead of an inverse.
    if (determinant == 0 || !std::isfinite(determinant)) return inverse;
    double s = 1 / determinant;
    inverse[0] = {cofactor00 * s, (c * h - b * i) * s, (b * f - c * e) * s, 0};
    inverse[1] = {cofactor01 * s, (a * i - c * g) * s, (c * d - a * f) * s, 0};
    inverse[2] = {cofactor02 * s, (b * g - a * h) * s, (a * e - b * d) * s, 0};
    for (int row = 0; row < 3; ++row) {
        // The inverse translation is −R⁻¹·t, so a point at the box's origin maps to local zero.
        inverse[row][3] = -(inverse[row][0] * m[0][3] + inverse[row][1] * m[1][3] + inverse[row][2] * m[2][3]);
    }
    return inverse;
}

std::array<Vec3, 8> mapBoxCorners(const Matrix4& matrix, const Vec3& half) {
    std::array<Vec3, 8> corners{};
    for (int index = 0; index < 8; ++index) {
        // Bits 0, 1 and 2 of the index pick the sign on x, y and z: index 5 (binary 101) gives
        // (+x, −y, +z).
        Vec3 local{(index & 1) ? half[0] : -half[0], (index & 2) ? half[1] : -half[1],
                   (index & 4) ? half[2] : -half[2]};
        corners[index] = vehicle::transformPoint(matrix, local);
    }
    return corners;
}

MapAabb mapOrientedBounds(const Matrix4& matrix, const Vec3& half) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // The bounds start inverted, so the first corner sets both min and max.
    MapAabb bounds{{kInfinity, kInfinity, kInfinity}, {-kInfinity, -kInfinity, -kInfinity}};
    for (const Vec3& corner : mapBoxCorners(matrix, half)) {
        for (int axis = 0; axis < 3; ++axis) {
            bounds.min[axis] = std::min(bounds.min[axis], corner[axis]);
            bounds.max[axis] = std::max(bounds.max[axis], corner[axis]);
        }
    }
    return bounds;
}

std::optional<MapContact> mapBoxAgainstBox(const vehicle::OrientedBox& body, const MapCollisionBox& obstacle) {
    std::array<Vec3, 3> bodyAxes{}, obstacleAxes{};
    Vec3 bodyHalf{}, obstacleHalf{};
    boxFrame(body.matrix, body.half, bodyAxes, bodyHalf);
    boxFrame(obstacle.matrix, obstacle.half, obstacleAxes, obstacleHalf);
    Vec3 between = sub(Vec3{body.matrix[0][3], body.matrix[1][3], body.matrix[2][3]},
                       Vec3{obstacle.matrix[0][3], obstacle.matrix[1][3], obstacle.matrix[2][3]});

    double best = std::numeric_limits<double>::infinity();
    Vec3 bestNormal{0, 1, 0};
    // Projects both boxes onto one axis. It returns false as soon as the axis separates them, and
    // otherwise keeps the smallest overlap, with the normal signed to point from the obstacle
    // towards the body.
    auto testAxis = [&](Vec3 axis) {
        double size2 = lengthSquared(axis);
        if (size2 <= 1e-10) return true;  // near-parallel edges: no axis of their own
        axis = scale(axis, 1 / std::sqrt(size2));
        double reach = 0;
        for (int i = 0; i < 3; ++i) {
            reach += bodyHalf[i] * std::fabs(dot(bodyAxes[i], axis));
            reach += obstacleHalf[i] * std::fabs(dot(obstacleAxes[i], axis));
        }
        double distance = dot(between, axis);
        // The overlap is the sum of the projected half widths minus the distance between the
        // centres along the axis.
        double overlap = reach - std::fabs(distance);
        if (overlap <= 0) return false;
        if (overlap < best) {
            best = overlap;
            bestNormal = distance >= 0 ? axis : scale(axis, -1);
        }
        return true;
    };
    for (int i = 0; i < 3; ++i) {
        if (!testAxis(bodyAxes[i])) return std::nullopt;
    }
    for (int i = 0; i < 3; ++i) {
        if (!testAxis(obstacleAxes[i])) return std::nullopt;
    }
    // The nine edge-pair cross products complete the 15 separating axes of two boxes.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!testAxis(cross(bodyAxes[i], obstacleAxes[j]))) return std::nullopt;
        }
    }

    // The body corners reaching deepest against the normal touch the obstacle.
    std::array<Vec3, 8> corners = mapBoxCorners(body.matrix, body.half);
    double deepest = std::numeric_limits<double>::infinity();
    // Because the normal points towards the body, the smallest projection marks the body's corners
    // pushed deepest into the obstacle.
    for (const Vec3& corner : corners) deepest = std::min(deepest, dot(corner, bestNormal));
    Vec3 sum{0, 0, 0};
    int count = 0;
    for (const Vec3& corner : corners) {
        // Corners within 1e-5 of the deepest are averaged: a flat face gives its centre, an edge
        // its midpoint and a single corner itself. At least one corner always qualifies.
        if (dot(corner, bestNormal) <= deepest + 1e-5) {
            sum = add(sum, corner);
            ++count;
        }
    }
    MapContact hit;
    hit.normal = bestNormal;
    hit.depth = best;
    // The average is clamped into the obstacle, so the reported point lies on or in it.
    hit.point = clampIntoBox(obstacle, scale(sum, 1.0 / count));
    hit.bounds = obstacle.bounds;
    return hit;
}

void MapCollision::add(const ScxModel& model) { add(model, vehicle::identityMatrix()); }

void MapCollision::add(const ScxModel& model, const Matrix4& placement) {
    for (const ScxMesh& mesh : model.meshes) {
        auto corner = [&](std::uint32_t index) {
            // Positions are flat x, y, z triples, scaled by the mesh scale and then placed by the
            // matrix.
            Vec3 local{mesh.positions[index * 3] * vehicle::kMeshScale, mesh.positions[index * 3 + 1] * vehicle::kMeshScale,
                       mesh.positions[index * 3 + 2] * vehicle::kMeshScale};
            return vehicle::transformPoint(placement, local);
        };
        std::size_t vertexCount = mesh.positions.size() / 3;
        // Triangles are taken three indices at a time; trailing indices that do not fill a
        // triangle are ignored.
        for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
            // A triangle that names a vertex past the mesh's positions is skipped.
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
            // addWall's result is ignored, so flat or out-of-range triangles drop out there
            // without notice.
            addWall(corner(a), corner(b), corner(c));
        }
    }
}

bool MapCollision::addWall(const Vec3& a, const Vec3& b, const Vec3& c) {
    if (!finite(a) || !finite(b) || !finite(c)) return false;
    Vec3 normal = normalized(cross(sub(b, a), sub(c, a)));
    // Rejects a normal that did not come out near unit length, and any triangle whose normal is
    // more vertical than the wall limit.
    if (lengthSquared(normal) < 0.5 || std::fabs(normal[1]) > kMaxWallNormalY) return false;
    MapCollisionWall wall;
    wall.corners = {a, b, c};
    wall.normal = normal;
    wall.bounds = {{std::min({a[0], b[0], c[0]}), std::min({a[1], b[1], c[1]}), std::min({a[2], b[2], c[2]})},
                   {std::max({a[0], b[0], c[0]}), std::max({a[1], b[1], c[1]}), std::max({a[2], b[2], c[2]})}};
    wall.minY = wall.bounds.min[1];
    wall.maxY = wall.bounds.max[1];
    if (wall.maxY < kLowestWall || wall.minY > kHighestWall) return false;
    MapCellRange range = MapCellRange::of(wall.bounds.min[0] - kWallCellMargin, wall.bounds.max[0] + kWallCellMargin,
                                          wall.bounds.min[2] - kWallCellMargin, wall.bounds.max[2] + kWallCellMargin,
                                          kCellSize);
    // A range that cannot be indexed is refused before anything is stored.
    if (!range.indexable()) return false;
    // The wall's index is its position in walls_. This code only ever appends to walls_, so cell
    // entries stay valid.
    auto index = static_cast<std::uint32_t>(walls_.size());
    walls_.push_back(wall);
    range.forEach([&](const MapCellKey& key) {
        auto found = wallCells_.find(key.view());
        // A cell's list is created on first use.
        if (found == wallCells_.end()) found = wallCells_.emplace(key.text(), std::vector<std::uint32_t>{}).first;
        found->second.push_back(index);
    });
    return true;
}

MapBoxRemover MapCollision::addBox(const Matrix4& matrix, const Vec3& half, MapBoxInteract interact) {
    // An id of 0 means the box was refused. The counter only advances on success, so refused boxes
    // use up no ids.
    std::uint64_t id = insertBox(nextBoxId_, matrix, half, std::move(interact));
    if (id == 0) return {};
    ++nextBoxId_;
    return MapBoxRemover(this, id);
}

std::uint64_t MapCollision::insertBox(std::uint64_t id, const Matrix4& matrix, const Vec3& half,
                                      MapBoxInteract interact) {
    // 0 is the failure value for callers.
    if (!validHalf(half) || !finiteMatrix(matrix)) return 0;
    MapCollisionBox box;
    box.id = id;
    box.matrix = matrix;
    box.inverse = mapInverseAffine(matrix);
    box.half = half;
    box.bounds = mapOrientedBounds(matrix, half);
    box.interact = std::move(interact);
    MapCellRange range = MapCellRange::of(box.bounds.min[0] - kWallCellMargin, box.bounds.max[0] + kWallCellMargin,
                                          box.bounds.min[2] - kWallCellMargin, box.bounds.max[2] + kWallCellMargin,
                                          kCellSize);
    if (!range.indexable()) return 0;
    range.forEach([&](const MapCellKey& key) {
        auto found = boxCells_.find(key.view());
        if (found == boxCells_.end()) found = boxCells_.emplace(key.text(), std::vector<std::uint64_t>{}).first;
        found->second.push_back(id);
    });
    // A box already stored under this id is overwritten.
    boxes_.insert_or_assign(id, std::move(box));
    ++revision_;
    return id;
}

bool MapCollision::removeBox(std::uint64_t id) {
    auto found = boxes_.find(id);
    if (found == boxes_.end()) return false;
    const MapAabb& bounds = found->second.bounds;
    // Rebuilds the same widened range that insertBox used from the stored bounds, so every cell
    // holding the id is visited.
    MapCellRange::of(bounds.min[0] - kWallCellMargin, bounds.max[0] + kWallCellMargin,
                     bounds.min[2] - kWallCellMargin, bounds.max[2] + kWallCellMargin, kCellSize)
        .forEach([&](const MapCellKey& key) {
            auto cell = boxCells_.find(key.view());
            if (cell == boxCells_.end()) return;
            std::erase(cell->second, id);
            // Empty cells are dropped, so a lookup miss means no boxes there.
            if (cell->second.empty()) boxCells_.erase(cell);
        });
    boxes_.erase(found);
    ++revision_;
    return true;
}

std::optional<MapContact> MapCollision::wallContact(const MapCollisionWall& wall, const Vec3& p, double radius,
                                                    double verticalRadius) const {
    // A quick rejection: the point is outside the wall's bounds widened by the radii.
    if (p[0] < wall.bounds.min[0] - radius || p[0] > wall.bounds.max[0] + radius ||
        p[2] < wall.bounds.min[2] - radius || p[2] > wall.bounds.max[2] + radius ||
        p[1] < wall.minY - verticalRadius || p[1] > wall.maxY + verticalRadius) {
        return std::nullopt;
    }
    Vec3 closest{};
    if (verticalRadius < radius) {
        // Flattened query: the section is taken at p's height clamped into the wall's span. The
        // distance is then mostly horizontal, with a vertical part only when p is above or below
        // the wall.
        std::optional<Vec3> onSection = closestOnSection(p, wall.corners, std::clamp(p[1], wall.minY, wall.maxY));
        if (!onSection) return std::nullopt;
        closest = *onSection;
    } else {
        closest = closestOnTriangle(p, wall.corners[0], wall.corners[1], wall.corners[2]);
    }
    Vec3 away = sub(p, closest);
    double distance2 = lengthSquared(away);
    // Outside the sphere (or cylinder) means no contact.
    if (distance2 >= radius * radius) return std::nullopt;
    double distance = std::sqrt(distance2);
    MapContact hit;
    hit.point = closest;
    // p lies on the wall itself, so the normal is the wall's normal turned to p's side of its
    // plane.
    if (distance <= 1e-7) {
        double side = dot(sub(p, wall.corners[0]), wall.normal);
        hit.normal = side < 0 ? scale(wall.normal, -1) : wall.normal;
    } else {
        hit.normal = scale(away, 1 / distance);
    }
    // The depth is radius minus distance: a radius of 0.5 at a distance of 0.2 gives 0.3.
    hit.depth = radius - distance;
    hit.bounds = wall.bounds;
    return hit;
}

std::optional<MapContact> MapCollision::contact(const Vec3& p, double radius, bool includeBoxes,
                                                std::optional<double> verticalRadiusOption) const {
    // Without a vertical radius the query is a sphere.
    double verticalRadius = verticalRadiusOption.value_or(radius);
    std::optional<MapContact> deepest;
    auto consider = [&](std::optional<MapContact> hit) {
        // The deepest contact wins, and on equal depth the first found is kept.
        if (hit && (!deepest || hit->depth > deepest->depth)) deepest = hit;
    };
    // Only the cell containing p is searched; geometry reaches neighbouring cells through the
    // margin used when it was registered.
    MapCellKey key = MapCellKey::at(p[0], p[2], kCellSize);
    if (auto cell = wallCells_.find(key.view()); cell != wallCells_.end()) {
        for (std::uint32_t index : cell->second) consider(wallContact(walls_[index], p, radius, verticalRadius));
    }
    if (!includeBoxes) return deepest;
    auto cell = boxCells_.find(key.view());
    if (cell == boxCells_.end()) return deepest;
    for (std::uint64_t id : cell->second) {
        const MapCollisionBox& box = boxes_.at(id);
        // Interactive boxes take no part in static contacts.
        if (box.interact) continue;
        const MapAabb& b = box.bounds;
        if (p[0] < b.min[0] - radius || p[0] > b.max[0] + radius || p[2] < b.min[2] - radius ||
            p[2] > b.max[2] + radius || p[1] < b.min[1] - verticalRadius || p[1] > b.max[1] + verticalRadius) {
            continue;
        }
        Vec3 local = vehicle::transformPoint(box.inverse, p);
        Vec3 clamped = local;
        for (int i = 0; i < 3; ++i) clamped[i] = std::clamp(local[i], -box.half[i], box.half[i]);
        Vec3 clampedWorld = vehicle::transformPoint(box.matrix, clamped);
        Vec3 away = sub(p, clampedWorld);
        double distance = length(away);
        MapContact hit;
        hit.bounds = b;
        // p is outside the box: the contact is against the nearest surface point.
        if (distance > 1e-8) {
            if (distance >= radius) continue;
            hit.point = clampedWorld;
            hit.normal = scale(away, 1 / distance);
            hit.depth = radius - distance;
        } else {
            // Inside: out through the nearest face.
            int axis = 0;
            double gap = std::numeric_limits<double>::infinity();
            for (int i = 0; i < 3; ++i) {
                double candidate = box.half[i] - std::fabs(local[i]);
                if (candidate < gap) {
                    gap = candidate;
                    axis = i;
                }
            }
            double sign = local[axis] >= 0 ? 1 : -1;
            Vec3 localNormal{0, 0, 0};
            localNormal[axis] = sign;
            Vec3 face = local;
            face[axis] = sign * box.half[axis];
            hit.point = vehicle::transformPoint(box.matrix, face);
            hit.normal = normalized(vehicle::transformDirection(box.matrix, localNormal));
            hit.depth = radius + gap;
        }
        consider(hit);
    }
    return deepest;
}

std::optional<MapContact> MapCollision::bodyContact(MapBody& body) {
    // A body with an invalid box gets no contact.
    if (!validHalf(body.box.half) || !finiteMatrix(body.box.matrix)) return std::nullopt;
    MapAabb reach = mapOrientedBounds(body.box.matrix, body.box.half);
    std::vector<std::uint64_t> candidates;
    MapCellRange range = MapCellRange::of(reach.min[0], reach.max[0], reach.min[2], reach.max[2], kCellSize);
    if (range.indexable()) {
        range.forEach([&](const MapCellKey& key) {
            auto cell = boxCells_.find(key.view());
            if (cell != boxCells_.end()) candidates.insert(candidates.end(), cell->second.begin(), cell->second.end());
        });
        std::sort(candidates.begin(), candidates.end());
        // A box registered in several cells is tested only once.
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    } else {
        // Without an indexable range, every box is a candidate.
        for (const auto& [id, box] : boxes_) candidates.push_back(id);
    }

    std::optional<MapContact> deepest;
    std::vector<std::pair<MapBoxInteract, MapContact>> interactions;
    for (std::uint64_t id : candidates) {
        const MapCollisionBox& box = boxes_.at(id);
        if (!box.bounds.overlaps(reach)) continue;
        std::optional<MapContact> hit = mapBoxAgainstBox(body.box, box);
        if (!hit) continue;
        // Hits on interactive boxes are collected for their callbacks and never become the
        // returned contact.
        if (box.interact) {
            interactions.emplace_back(box.interact, *hit);
        } else if (!deepest || hit->depth > deepest->depth) {
            deepest = hit;
        }
    }
    // The callbacks run on copies: a prop replaces its own box when hit.
    for (auto& [interact, hit] : interactions) interact(body, hit);
    return deepest;
}

// Casts a ray straight down from (x, fromHeight, z) and returns the highest box face it enters.
std::optional<MapSupport> MapCollision::support(double x, double z, double fromHeight, MapQueryProfile* profile) const {
    profileCount(profile, "object_support_queries_count");
    auto cell = boxCells_.find(MapCellKey::at(x, z, kCellSize).view());
    if (cell == boxCells_.end()) return std::nullopt;
    std::optional<MapSupport> highest;
    const Vec3 origin{x, fromHeight, z};
    const Vec3 down{0, -1, 0};
    for (std::uint64_t id : cell->second) {
        const MapCollisionBox& box = boxes_.at(id);
        profileCount(profile, "object_box_candidates_count");
        // Skips interactive boxes, boxes not under (x, z) and boxes whose bottom is above the
        // ray's start.
        if (box.interact || x < box.bounds.min[0] || x > box.bounds.max[0] || z < box.bounds.min[2] ||
            z > box.bounds.max[2] || box.bounds.min[1] > fromHeight) {
            continue;
        }
        profileCount(profile, "object_box_ray_tests_count");
        // Slab test in the box's frame; t is a distance along the world ray.
        Vec3 start = vehicle::transformPoint(box.inverse, origin);
        Vec3 direction = vehicle::transformDirection(box.inverse, down);
        double enter = -std::numeric_limits<double>::infinity();
        double leave = std::numeric_limits<double>::infinity();
        Vec3 enterNormal{0, 0, 0};
        bool missed = false;
        for (int axis = 0; axis < 3 && !missed; ++axis) {
            // The ray is parallel to this slab, so it misses unless the start lies between the
            // slab's faces.
            if (std::fabs(direction[axis]) < 1e-12) {
                missed = std::fabs(start[axis]) > box.half[axis];
                continue;
            }
            double toLow = (-box.half[axis] - start[axis]) / direction[axis];
            double toHigh = (box.half[axis] - start[axis]) / direction[axis];
            double near = std::min(toLow, toHigh), far = std::max(toLow, toHigh);
            if (near > enter) {
                enter = near;
                enterNormal = {0, 0, 0};
                // Records which face was crossed on entering: the low face when it comes first,
                // giving a normal of −1 on that axis.
                enterNormal[axis] = toLow < toHigh ? -1 : 1;
            }
            leave = std::min(leave, far);
        }
        // enter < 0 means the start is already inside the box, so that box is skipped.
        if (missed || enter > leave || enter < 0) continue;
        Vec3 normal = normalized(vehicle::transformDirection(box.matrix, enterNormal));
        // Only faces that point clearly upward count as support.
        if (normal[1] <= 0.1) continue;
        // The support height is the start height minus the distance travelled: from 10 with an
        // entry at 3, the height is 7.
        double height = fromHeight - enter;
        if (!highest || height > highest->height) highest = MapSupport{height, normal};
    }
    return highest;
}

bool MapCollision::maySupport(const MapAabb& query) const {
    if (boxes_.empty()) return false;
    auto reaches = [&](const MapCollisionBox& box) {
        // A box qualifies when it overlaps the query in x and z, its top is no more than 0.025
        // below the query's bottom, and its bottom is no more than 0.5 above the query's top.
        return box.bounds.max[1] >= query.min[1] - 0.025 && box.bounds.min[1] <= query.max[1] + 0.5 &&
               box.bounds.max[0] >= query.min[0] && box.bounds.min[0] <= query.max[0] &&
               box.bounds.max[2] >= query.min[2] && box.bounds.min[2] <= query.max[2];
    };
    MapCellRange range = MapCellRange::of(query.min[0], query.max[0], query.min[2], query.max[2], kCellSize);
    if (!range.indexable()) {
        return std::any_of(boxes_.begin(), boxes_.end(), [&](const auto& entry) { return reaches(entry.second); });
    }
    bool found = false;
    range.forEach([&](const MapCellKey& key) {
        // forEach cannot stop early, so the remaining cells return at once after a hit.
        if (found) return;
        auto cell = boxCells_.find(key.view());
        if (cell == boxCells_.end()) return;
        for (std::uint64_t id : cell->second) {
            if (reaches(boxes_.at(id))) {
                found = true;
                return;
            }
        }
    });
    return found;
}

void MapCollision::forEachWall(const std::function<void(const MapCollisionWall&)>& visit) const {
    for (const MapCollisionWall& wall : walls_) visit(wall);
}

void MapCollision::forEachBox(const std::function<void(const MapCollisionBox&)>& visit) const {
    for (const auto& [id, box] : boxes_) visit(box);
}

const MapCollisionBox* MapCollision::box(std::uint64_t id) const {
    auto found = boxes_.find(id);
    return found == boxes_.end() ? nullptr : &found->second;
}

std::vector<MapPhysicsBox> MapCollision::physicsBoxes() const {
    std::vector<MapPhysicsBox> list;
    list.reserve(boxes_.size());
    for (const auto& [id, box] : boxes_) {
        MapPhysicsBox entry;
        entry.id = id;
        for (int row = 0; row < 4; ++row) {
            // Exported row by row as 16 numbers; replacePhysicsBoxes reads the same layout.
            for (int column = 0; column < 4; ++column) entry.matrix[row * 4 + column] = box.matrix[row][column];
        }
        entry.half = box.half;
        // A box is interactive exactly when it has a callback.
        entry.interactive = static_cast<bool>(box.interact);
        list.push_back(entry);
    }
    return list;
}

std::vector<double> MapCollision::physicsWalls() const {
    std::vector<double> flat;
    flat.reserve(walls_.size() * 9);
    for (const MapCollisionWall& wall : walls_) {
        // Each wall becomes nine numbers (three corners, x y z each), the layout that
        // fromPhysicsWalls reads back.
        for (const Vec3& corner : wall.corners) flat.insert(flat.end(), corner.begin(), corner.end());
    }
    return flat;
}

void MapCollision::replacePhysicsBoxes(std::span<const MapPhysicsBox> boxes,
                                       std::function<void(std::uint64_t, MapBody&, const MapContact&)> interact) {
    // Every box and box cell is dropped, while walls are kept.
    boxes_.clear();
    boxCells_.clear();
    ++revision_;
    for (const MapPhysicsBox& entry : boxes) {
        Matrix4 matrix{};
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) matrix[row][column] = entry.matrix[row * 4 + column];
        }
        MapBoxInteract callback;
        if (entry.interactive) {
            // An interactive box stays interactive (left out of static contacts)
            // even when nobody listens to its hits here.
            std::uint64_t id = entry.id;
            // Each interactive box gets a wrapper carrying its id. The wrapper does nothing when
            // no interact function was given.
            callback = [interact, id](MapBody& body, const MapContact& hit) {
                if (interact) interact(id, body, hit);
            };
        }
        if (insertBox(entry.id, matrix, entry.half, std::move(callback)) != 0) {
            // The counter stays above every imported id, so later addBox calls do not reuse one.
            nextBoxId_ = std::max(nextBoxId_, entry.id + 1);
        }
    }
}

bool MapCollision::interactPhysicsBox(std::uint64_t id, MapBody& body, const MapContact& hit) {
    auto found = boxes_.find(id);
    if (found == boxes_.end() || !found->second.interact) return false;
    MapBoxInteract interact = found->second.interact;  // the box may be replaced while it runs
    interact(body, hit);
    return true;
}

MapCollision MapCollision::fromPhysicsWalls(std::span<const double> walls) {
    MapCollision collision;
    // Only full groups of nine numbers are read, and each wall is filtered again by addWall.
    for (std::size_t i = 0; i + 8 < walls.size(); i += 9) {
        collision.addWall({walls[i], walls[i + 1], walls[i + 2]}, {walls[i + 3], walls[i + 4], walls[i + 5]},
                          {walls[i + 6], walls[i + 7], walls[i + 8]});
    }
    return collision;
}

}  // namespace velk::world
