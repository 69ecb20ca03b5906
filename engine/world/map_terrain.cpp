/*
 * Builds and queries the drivable-surface index. add and addTriangle filter triangles into faces
 * with widened bounds and an add order, and insertFace files each face's index under every cell
 * its corners span, marking those cells unbuilt. build turns a cell into a median-split bounding
 * tree over copies of its faces, with float bounds beside them. Queries find a cell through a
 * one-entry cache, build its tree if needed and walk it with a reused stack; they are const but
 * change this cached state. fromPhysicsSnapshot rebuilds an index from a face list with every tree
 * already built.
 */
#include "engine/world/map_terrain.h"

#include <algorithm>
#include <cmath>

#include "engine/world/map_collision_math.h"

namespace velk::world {

using namespace geo;

namespace {

// Compared with the normal's y over its length, the cosine of the slope: 0.45 is about 63°, so a
// 60° slope (0.5) is kept and a 70° one (0.34) is not.
constexpr double kMinNormalY = 0.45;  // steeper triangles are walls only
// One corner above this height is enough to refuse the whole triangle.
constexpr double kHighestGround = 50;
// A node with this many faces or fewer becomes a leaf instead of splitting.
constexpr std::uint32_t kLeafFaces = 8;
constexpr double kLimitSlack = 0.5;  // a surface this far above the limit still counts

// A face is filed under the cells its corners span; the margins of its
// bounds only widen the tests inside a cell.
MapCellRange cellsOf(const MapTerrainFace& f) {
    return MapCellRange::of(std::min({f.ax, f.bx, f.cx}), std::max({f.ax, f.bx, f.cx}), std::min({f.az, f.bz, f.cz}),
                            std::max({f.az, f.bz, f.cz}), MapTerrain::kCellSize);
}

bool insideXz(double x, double z, double minX, double maxX, double minZ, double maxZ) {
    return x >= minX && x <= maxX && z >= minZ && z <= maxZ;
}

// The float nearest to value that is not above it: if the cast rounded up, step one float towards
// −∞, so a float lower bound never lies inside the double bound.
float roundedDown(double value) {
    float rounded = static_cast<float>(value);
    return static_cast<double>(rounded) > value ? std::nextafter(rounded, -INFINITY) : rounded;
}
// The mirror of roundedDown: never below value, so a float upper bound only ever widens.
float roundedUp(double value) {
    float rounded = static_cast<float>(value);
    return static_cast<double>(rounded) < value ? std::nextafter(rounded, INFINITY) : rounded;
}

}  // namespace

void MapTerrain::add(const ScxModel& model, std::span<const std::string> textures) {
    add(model, textures, vehicle::identityMatrix());
}

void MapTerrain::add(const ScxModel& model, std::span<const std::string> textures, const Matrix4& placement) {
    for (const ScxMesh& mesh : model.meshes) {
        // A texture index past the end of the list leaves the mesh as road.
        SurfaceKind surface = mesh.textureIndex < textures.size() ? mapSurfaceKind(textures[mesh.textureIndex])
                                                                  : SurfaceKind::Road;
        auto corner = [&](std::uint32_t index) {
            // Positions are x, y, z triples in mesh units, scaled by kMeshScale into metres before
            // the placement moves them.
            Vec3 local{mesh.positions[index * 3] * vehicle::kMeshScale, mesh.positions[index * 3 + 1] * vehicle::kMeshScale,
                       mesh.positions[index * 3 + 2] * vehicle::kMeshScale};
            return vehicle::transformPoint(placement, local);
        };
        std::size_t vertexCount = mesh.positions.size() / 3;
        // Trailing indices short of a whole triangle are ignored, and a triangle naming a vertex
        // past the position list is skipped.
        for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
            addTriangle(corner(a), corner(b), corner(c), surface);
        }
    }
}

bool MapTerrain::addTriangle(const Vec3& a, const Vec3& b, const Vec3& c, SurfaceKind surface) {
    // Non-finite corners are refused before any arithmetic is done with them.
    if (!finite(a) || !finite(b) || !finite(c)) return false;
    Vec3 n = cross(sub(b, a), sub(c, a));
    double size = length(n);
    // A triangle without area has no normal and no surface to stand on.
    if (!(size > 0) || !std::isfinite(size)) return false;
    // |n.y| / |n| is the cosine of the slope, so this keeps faces at most about 63° from level;
    // steeper ones are left to the wall collision.
    if (std::fabs(n[1]) < kMinNormalY * size) return false;
    if (std::max({a[1], b[1], c[1]}) > kHighestGround) return false;

    MapTerrainFace face;
    face.ax = a[0], face.ay = a[1], face.az = a[2];
    face.bx = b[0], face.by = b[1], face.bz = b[2];
    face.cx = c[0], face.cy = c[1], face.cz = c[2];
    // Flipping by the sign of n.y makes the normal point up whichever way the triangle is wound,
    // and dividing by size makes it unit length.
    face.normal = scale(n, (n[1] < 0 ? -1.0 : 1.0) / size);
    for (double& component : face.normal) component += 0.0;  // no negative zeros from the flip
    face.surface = surface;
    // Margins grow with the face's extent (2e-5 of its widest span, plus 1e-9), so a point on a
    // shared edge still passes the bounds test after rounding; a 10 m triangle gets about 0.0002
    // m.
    double horizontalMargin = 2e-5 * std::max({std::fabs(a[0] - c[0]), std::fabs(b[0] - c[0]),
                                               std::fabs(a[2] - c[2]), std::fabs(b[2] - c[2])}) + 1e-9;
    double minY = std::min({a[1], b[1], c[1]}), maxY = std::max({a[1], b[1], c[1]});
    double verticalMargin = 2e-5 * (maxY - minY) + 1e-9;
    face.minX = std::min({a[0], b[0], c[0]}) - horizontalMargin;
    face.maxX = std::max({a[0], b[0], c[0]}) + horizontalMargin;
    face.minZ = std::min({a[2], b[2], c[2]}) - horizontalMargin;
    face.maxZ = std::max({a[2], b[2], c[2]}) + horizontalMargin;
    face.minY = minY - verticalMargin;
    face.maxY = maxY + verticalMargin;
    // Twice the signed x/z area of the triangle; sampleTerrain divides by it for the barycentric u
    // and v, and near zero it means the face is seen edge-on from above.
    face.denominator = (b[2] - c[2]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[2] - c[2]);
    // The face's future index in faces_: equal heights are decided in favour of the lower order,
    // so the first added wins.
    face.order = static_cast<std::uint32_t>(faces_.size());
    // A face whose cell range cannot be enumerated is refused before it is stored, so faces_ holds
    // only faces that are filed in cells.
    if (!cellsOf(face).indexable()) return false;
    insertFace(face);
    return true;
}

void MapTerrain::insertFace(MapTerrainFace face) {
    // Taken before push_back, so it is the face's index in faces_ that the cells record.
    auto index = static_cast<std::uint32_t>(faces_.size());
    MapCellRange range = cellsOf(face);
    faces_.push_back(face);
    range.forEach([&](const MapCellKey& key) {
        auto found = cells_.find(key.view());
        // A cell comes into being with its first face.
        if (found == cells_.end()) found = cells_.emplace(key.text(), Cell{}).first;
        found->second.faces.push_back(index);
        found->second.built = false;  // the tree no longer covers every face
    });
}

void MapTerrain::prepare() {
    for (auto& [key, cell] : cells_) {
        if (!cell.built) build(cell);
    }
}

std::size_t MapTerrain::builtTreeCount() const {
    return static_cast<std::size_t>(
        std::count_if(cells_.begin(), cells_.end(), [](const auto& entry) { return entry.second.built; }));
}

// Copies the cell's faces, builds the tree (which reorders those copies into leaf order), and only
// then computes each copy's float bounds, so orderedBounds[i] belongs to ordered[i].
void MapTerrain::build(Cell& cell) const {
    cell.ordered.clear();
    cell.ordered.reserve(cell.faces.size());
    for (std::uint32_t index : cell.faces) cell.ordered.push_back(faces_[index]);
    cell.nodes.clear();
    cell.nodes.reserve(cell.faces.size() / 4 + 1);
    // The root is nodes[0] because buildNode appends each node before its children.
    if (!cell.ordered.empty()) buildNode(cell, 0, static_cast<std::uint32_t>(cell.ordered.size()));
    cell.orderedBounds.clear();
    cell.orderedBounds.reserve(cell.ordered.size());
    for (const MapTerrainFace& f : cell.ordered) {
        cell.orderedBounds.push_back({roundedDown(f.minX), roundedUp(f.maxX), roundedDown(f.minZ), roundedUp(f.maxZ),
                                      roundedDown(f.minY), roundedUp(f.maxY)});
    }
    cell.built = true;
}

// Builds the node for ordered[first, first + count) and returns its index. Its slot is reserved
// before recursing so a parent precedes its subtree, and it is filled by index at the end, because
// the children's push_backs may reallocate nodes and invalidate any reference into it.
std::uint32_t MapTerrain::buildNode(Cell& cell, std::uint32_t first, std::uint32_t count) const {
    auto index = static_cast<std::uint32_t>(cell.nodes.size());
    cell.nodes.push_back({});
    Node node{};
    const MapTerrainFace& seed = cell.ordered[first];
    double minX = seed.minX, maxX = seed.maxX, minY = seed.minY, maxY = seed.maxY, minZ = seed.minZ, maxZ = seed.maxZ;
    for (std::uint32_t i = first + 1; i < first + count; ++i) {
        const MapTerrainFace& face = cell.ordered[i];
        minX = std::min(minX, face.minX), maxX = std::max(maxX, face.maxX);
        minY = std::min(minY, face.minY), maxY = std::max(maxY, face.maxY);
        minZ = std::min(minZ, face.minZ), maxZ = std::max(maxZ, face.maxZ);
    }
    // The node covers its faces' widened double bounds, rounded outwards to floats.
    node.bounds = {roundedDown(minX), roundedUp(maxX), roundedDown(minZ), roundedUp(maxZ), roundedDown(minY), roundedUp(maxY)};
    if (count <= kLeafFaces) {
        node.first = first;
        node.count = count;
        cell.nodes[index] = node;
        return index;
    }
    // Split across the longer horizontal side at the median of the centres.
    bool alongX = maxX - minX >= maxZ - minZ;
    auto begin = cell.ordered.begin() + first;
    // Puts the count / 2 faces with the smallest centres before the split point, in no particular
    // order, without a full sort.
    std::nth_element(begin, begin + count / 2, begin + count, [&](const MapTerrainFace& l, const MapTerrainFace& r) {
        return alongX ? l.minX + l.maxX < r.minX + r.maxX : l.minZ + l.maxZ < r.minZ + r.maxZ;
    });
    node.left = buildNode(cell, first, count / 2);
    node.right = buildNode(cell, first + count / 2, count - count / 2);
    cell.nodes[index] = node;
    return index;
}

MapTerrain::Cell* MapTerrain::cellAt(double x, double z) const {
    // The wheels of a car, and a prop's corners, ask the same cell again and
    // again: the last one found is kept (cells are never removed, and a
    // map's nodes stay where they are when it grows).
    std::int64_t cellX = mapCellIndex(x, kCellSize), cellZ = mapCellIndex(z, kCellSize);
    // A repeat of the last cell skips the hash lookup.
    if (last_.cell != nullptr && cellX == last_.x && cellZ == last_.z) return last_.cell;
    auto found = cells_.find(MapCellKey(cellX, cellZ).view());
    if (found == cells_.end()) return nullptr;
    last_.cell = &found->second;
    last_.x = cellX;
    last_.z = cellZ;
    return last_.cell;
}

// Finds the highest face under (x, z) in its cell, at most the ceiling when limited, with exact
// ties going to the lower order. A node or face is skipped when (x, z) lies outside its bounds,
// its bottom is above the ceiling, or its top is below the best height found so far.
std::optional<GroundSample> MapTerrain::sampleTerrain(double x, double z, std::optional<double> maxHeight) const {
    MapQueryProfile* profile = profile_;
    Cell* found = cellAt(x, z);
    if (found == nullptr) {
        profileCount(profile, "map_empty_cells_count");
        return std::nullopt;
    }
    Cell& cell = *found;
    if (!cell.built) {
        MapProfileTimer timer(profile, "map_lazy_build_ms");
        profileCount(profile, "map_lazy_builds_count");
        build(cell);
    }
    if (cell.nodes.empty()) return std::nullopt;

    const bool limited = maxHeight.has_value();
    // The limit is widened by kLimitSlack: a limit of 4 accepts a surface up to 4.5, so a deck at
    // 5 is passed over, while a limit of 4.6 reaches it.
    const double ceiling = limited ? *maxHeight + kLimitSlack : 0;
    const MapTerrainFace* best = nullptr;
    double bestHeight = 0;
    stack_.clear();
    stack_.push_back(0);
    while (!stack_.empty()) {
        const Node& node = cell.nodes[stack_.back()];
        stack_.pop_back();
        profileCount(profile, "map_branches_count");
        const CompactBounds& b = node.bounds;
        if (!insideXz(x, z, b.minX, b.maxX, b.minZ, b.maxZ)) continue;
        if (limited && b.minY > ceiling) continue;
        if (best != nullptr && b.maxY < bestHeight) continue;
        if (node.count == 0) {
            // Right is pushed first so that left is popped next, walking each subtree left first.
            stack_.push_back(node.right);
            stack_.push_back(node.left);
            continue;
        }
        profileCount(profile, "map_leaves_count");
        for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
            profileCount(profile, "map_face_bounds_count");
            const CompactBounds& b = cell.orderedBounds[i];
            if (!insideXz(x, z, b.minX, b.maxX, b.minZ, b.maxZ)) continue;
            if (limited && b.minY > ceiling) continue;
            if (best != nullptr && b.maxY < bestHeight) continue;
            // The exact bounds decide, as the widened floats only pre-select.
            const MapTerrainFace& face = cell.ordered[i];
            if (!insideXz(x, z, face.minX, face.maxX, face.minZ, face.maxZ)) continue;
            if (limited && face.minY > ceiling) continue;
            if (best != nullptr && face.maxY < bestHeight) continue;
            profileCount(profile, "map_triangle_tests_count");
            // Faces with almost no x/z area are skipped rather than divided by almost nothing.
            if (std::fabs(face.denominator) < 1e-10) continue;
            double u = ((face.bz - face.cz) * (x - face.cx) + (face.cx - face.bx) * (z - face.cz)) / face.denominator;
            double v = ((face.cz - face.az) * (x - face.cx) + (face.ax - face.cx) * (z - face.cz)) / face.denominator;
            // The small tolerance keeps a point on an edge shared by two faces inside at least one
            // of them.
            if (u < -1e-5 || v < -1e-5 || u + v > 1.00001) continue;
            double h = u * face.ay + v * face.by + (1 - u - v) * face.cy;
            if (limited && h > ceiling) continue;
            // An equal height goes to the face added first, so the answer does not depend on the
            // tree's order.
            if (best == nullptr || h > bestHeight || (h == bestHeight && face.order < best->order)) {
                best = &face;
                bestHeight = h;
            }
        }
    }
    if (best == nullptr) return std::nullopt;
    return GroundSample{bestHeight, best->normal, best->surface};
}

// Terrain first; only with a limit and an object index set is the highest support top under the
// same slackened limit asked for, and a top strictly higher than the terrain replaces it as road.
std::optional<GroundSample> MapTerrain::sample(double x, double z, std::optional<double> maxHeight) const {
    MapProfileTimer timer(profile_, "map_sample_ms");
    profileCount(profile_, "map_samples_count");
    std::optional<GroundSample> hit = sampleTerrain(x, z, maxHeight);
    if (maxHeight && objects_ != nullptr) {
        MapProfileTimer supportTimer(profile_, "object_support_ms");
        std::optional<MapSupport> top = objects_->support(x, z, *maxHeight + kLimitSlack, profile_);
        if (top && (!hit || top->height > hit->height)) hit = GroundSample{top->height, top->normal, SurfaceKind::Road};
    }
    return hit;
}

double MapTerrain::height(double x, double z, std::optional<double> maxHeight) const {
    std::optional<GroundSample> hit = sample(x, z, maxHeight);
    // kNoGround stands for no surface found at all.
    return hit ? hit->height : kNoGround;
}

double MapTerrain::placementHeight(double x, double z, std::optional<double> maxHeight) const {
    // Box tops are left out, so placed objects stand on the terrain itself.
    std::optional<GroundSample> hit = sampleTerrain(x, z, maxHeight);
    return hit ? hit->height : kNoGround;
}

Vec3 MapTerrain::normal(double x, double z, std::optional<double> maxHeight) const {
    std::optional<GroundSample> hit = sample(x, z, maxHeight);
    // Where nothing is found the normal is straight up.
    return hit ? hit->normal : Vec3{0, 1, 0};
}

// Walks the cell's tree with the box test used for faces: overlap in x and z, a top no more than
// 0.025 below the box bottom, and a bottom no more than kLimitSlack above the box top. With ground
// at 2, a box from 2.02 passes (2.02 − 0.025 < 2) and one from 2.1 does not.
bool MapTerrain::cellMayReach(const Cell& cell, const MapAabb& box) const {
    auto passes = [&](double minX, double maxX, double minY, double maxY, double minZ, double maxZ) {
        return maxY >= box.min[1] - 0.025 && minY <= box.max[1] + kLimitSlack && maxX >= box.min[0] &&
               minX <= box.max[0] && maxZ >= box.min[2] && minZ <= box.max[2];
    };
    if (cell.nodes.empty()) return false;
    std::vector<std::uint32_t> stack{0};
    while (!stack.empty()) {
        const Node& node = cell.nodes[stack.back()];
        stack.pop_back();
        const CompactBounds& b = node.bounds;
        if (!passes(b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ)) continue;
        if (node.count == 0) {
            stack.push_back(node.right);
            stack.push_back(node.left);
            continue;
        }
        for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
            const MapTerrainFace& f = cell.ordered[i];
            if (passes(f.minX, f.maxX, f.minY, f.maxY, f.minZ, f.maxZ)) return true;
        }
    }
    return false;
}

bool MapTerrain::mayReach(const MapAabb& box) const {
    // A box reaching within 0.025 of kNoGround may meet the value height reports where there is no
    // ground, so it always may reach.
    if (box.min[1] < kNoGround + 0.025) return true;
    if (objects_ != nullptr && objects_->maySupport(box)) return true;
    auto reachIn = [&](Cell& cell) {
        if (!cell.built) build(cell);
        return cellMayReach(cell, box);
    };
    // Only the cells under the box's x/z span are visited; a span too large to enumerate falls
    // back to every cell.
    MapCellRange range = MapCellRange::of(box.min[0], box.max[0], box.min[2], box.max[2], kCellSize);
    if (!range.indexable()) {
        return std::any_of(cells_.begin(), cells_.end(), [&](auto& entry) { return reachIn(entry.second); });
    }
    bool reached = false;
    range.forEach([&](const MapCellKey& key) {
        // Once one cell may be reached the rest are not looked at.
        if (reached) return;
        auto found = cells_.find(key.view());
        if (found != cells_.end()) reached = reachIn(found->second);
    });
    return reached;
}

void MapTerrain::forEachFace(const std::function<void(const MapTerrainFace&)>& visit) const {
    // Faces are visited in the order they were added.
    for (const MapTerrainFace& face : faces_) visit(face);
}

// Faces whose cells cannot be enumerated are dropped, and every kept face is renumbered to its new
// index, so ties still go to the earlier kept face; prepare builds every tree so the copy never
// builds one lazily.
MapTerrain MapTerrain::fromPhysicsSnapshot(std::span<const MapTerrainFace> faces, const MapCollision* objects) {
    MapTerrain terrain;
    terrain.objects_ = objects;
    terrain.faces_.reserve(faces.size());
    for (const MapTerrainFace& face : faces) {
        if (!cellsOf(face).indexable()) continue;
        MapTerrainFace copy = face;
        copy.order = static_cast<std::uint32_t>(terrain.faces_.size());
        terrain.insertFace(copy);
    }
    terrain.prepare();
    return terrain;
}

}  // namespace velk::world
