/*
 * Walks a tree of nodes stored as byte ranges of a pack and collects ground meshes, collision
 * meshes and object placements from it. decodePackedGround sets up a Walk and calls visit on the
 * root. For each node, visit skips a list of values, records the node children, reads tagged
 * chunks, and then recurses into the children. POLY chunks add meshes to ground.model, PHYS chunks
 * each add a one-mesh collision model, and RSD chunks add a placement only when the parent's
 * record marked the node. The Walk's visited set and the depth limit are what stop cyclic or
 * endless trees.
 */
#include "engine/world/map_packed_ground.h"

#include <cmath>
#include <cstring>
#include <format>
#include <string>
#include <unordered_set>

#include "engine/base/ascii.h"
#include "engine/base/windows1252.h"
#include "engine/world/map_rdb.h"

namespace velk::world {
namespace {

// Only child records of this kind are visited; records of any other kind are read past and
// dropped.
constexpr std::uint8_t kChildKindNode = 1;
// With this flag bit set, 48 bytes of transform follow the child record and are skipped.
constexpr std::uint8_t kChildHasTransform = 1;
// With this flag bit set, an RSD chunk in the child becomes a placement.
constexpr std::uint8_t kChildMayPlace = 32;
constexpr double kCentimetres = 100.0;

// A child's range is held here so that children are visited only after all of the parent's chunks
// are read.
struct Child {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool mayPlace = false;
};

// State shared by every visit call. ground accumulates output in visit order. visited holds every
// node offset already entered, so a cycle fails, and so do two children that share one offset.
struct Walk {
    Bytes pack;
    const std::vector<ScxMesh>& materials;
    PackedGround ground;
    std::unordered_set<std::uint32_t> visited;
};

// Only positions are checked this way; normals are read as they are.
Result<float> finitePosition(ByteReader& reader) {
    const float value = TRY(reader.f32());
    if (!std::isfinite(value)) return fail("Non-finite ground position");
    return value;
}

// The material fields of the SCY model's mesh, without its geometry.
ScxMesh materialOf(const std::vector<ScxMesh>& materials, std::uint32_t index) {
    // An out-of-range index yields a default-constructed mesh, so the material fields take their
    // defaults.
    if (index >= materials.size()) return {};
    const ScxMesh& source = materials[index];
    ScxMesh mesh;
    mesh.diffuse = source.diffuse;
    mesh.textureIndex = source.textureIndex;
    mesh.textureMap = source.textureMap;
    mesh.paintMask = source.paintMask;
    mesh.materialFlags = source.materialFlags;
    mesh.materialType = source.materialType;
    mesh.alphaReference = source.alphaReference;
    mesh.reflectionIndex = source.reflectionIndex;
    mesh.reflectionStrength = source.reflectionStrength;
    mesh.selfIllumIndex = source.selfIllumIndex;
    mesh.lightmapIndex = source.lightmapIndex;
    mesh.lightmapMap = source.lightmapMap;
    mesh.layer2Index = source.layer2Index;
    mesh.textureChannel = source.textureChannel;
    mesh.layer2Channel = source.layer2Channel;
    return mesh;
}

// Layout: 4 skipped bytes, a mesh count, then for each mesh a material index, a vertex count and a
// face count, followed by its 56-byte vertices and its 12-byte faces.
Result<void> readPoly(Walk& walk, ByteReader& reader, std::uint32_t nodeOffset) {
    TRY(reader.skip(4));
    const std::uint32_t meshCount = TRY(reader.u32());
    // Each mesh header is 12 bytes, so the count is checked against that size before the loop
    // runs.
    TRY(reader.count(meshCount, 12));
    for (std::uint32_t m = 0; m < meshCount; ++m) {
        const std::uint32_t material = TRY(reader.u32());
        // A 56-byte vertex is 12 bytes of position, 12 of normal, a 4-byte colour, 4 skipped bytes
        // and 24 bytes of three UV pairs.
        const std::uint64_t vertices = TRY(reader.count(TRY(reader.u32()), 56));
        const std::uint32_t faceCount = TRY(reader.u32());
        ScxMesh mesh = materialOf(walk.materials, material);
        // The number is the mesh's position in the chunk. Dropped meshes still use up a number, so
        // the kept names can skip one.
        mesh.name = std::format("ground_{}_{}", nodeOffset, m);
        mesh.positions.reserve(vertices * 3);
        mesh.normals.reserve(vertices * 3);
        mesh.uv.reserve(vertices * 2);
        // Held apart from the mesh and moved in only if the mesh is kept.
        std::vector<float> uv2, uv3;
        std::vector<std::uint8_t> colors;
        for (std::uint64_t v = 0; v < vertices; ++v) {
            for (int axis = 0; axis < 3; ++axis) {
                mesh.positions.push_back(static_cast<float>(TRY(finitePosition(reader)) * kCentimetres));
            }
            for (int axis = 0; axis < 3; ++axis) mesh.normals.push_back(TRY(reader.f32()));
            const std::uint32_t color = TRY(reader.u32());
            // The colour is 0x00RRGGBB; 0x102030 gives the bytes 0x10, 0x20, 0x30, and the top
            // byte is dropped.
            colors.insert(colors.end(), {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
                                         static_cast<std::uint8_t>(color)});
            TRY(reader.skip(4));
            // The pairs are read in the order channel 1, 2, 3.
            for (std::vector<float>* channel : {&mesh.uv, &uv2, &uv3}) {
                channel->push_back(TRY(reader.f32()));
                channel->push_back(TRY(reader.f32()));
            }
        }
        // The faces follow all the vertices; each face is three 32-bit indices.
        const std::uint64_t faces = TRY(reader.count(faceCount, 12));
        mesh.indices.reserve(faces * 3);
        for (std::uint64_t i = 0; i < faces * 3; ++i) {
            const std::uint32_t index = TRY(reader.u32());
            // A single bad index fails the whole decode, not just this mesh.
            if (index >= vertices) return fail("Ground index outside vertex array");
            mesh.indices.push_back(index);
        }
        // An empty mesh has still consumed its bytes, so the next mesh starts at the right place,
        // but the mesh itself is not kept.
        if (vertices == 0 || faces == 0) continue;
        mesh.uv2 = std::move(uv2);
        mesh.uv3 = std::move(uv3);
        mesh.colors = std::move(colors);
        mesh.vertexTotal = vertices;
        mesh.indexTotal = faces * 3;
        walk.ground.model.meshes.push_back(std::move(mesh));
    }
    return {};
}

// Layout: a triangle count, 28-byte triangle records, a vertex count, then 12-byte positions. The
// indices are checked once the vertex count is known.
Result<void> readPhys(Walk& walk, ByteReader& reader, std::uint32_t nodeOffset) {
    const std::uint64_t triangles = TRY(reader.count(TRY(reader.u32()), 28));
    std::vector<std::uint32_t> indices;
    indices.reserve(triangles * 3);
    for (std::uint64_t t = 0; t < triangles; ++t) {
        const Bytes record = TRY(reader.take(28));
        // The three corners sit at bytes 4, 8 and 12 of the record; the other 16 bytes are
        // ignored.
        for (int corner = 0; corner < 3; ++corner) indices.push_back(loadU32(record.data() + 4 + 4 * corner));
    }
    const std::uint64_t vertices = TRY(reader.count(TRY(reader.u32()), 12));
    for (std::uint32_t index : indices) {
        if (index >= vertices) return fail("Ground collision index outside vertex array");
    }
    ScxMesh mesh;
    mesh.name = std::format("collision_{}", nodeOffset);
    mesh.positions.reserve(vertices * 3);
    for (std::uint64_t v = 0; v < vertices * 3; ++v) {
        mesh.positions.push_back(static_cast<float>(TRY(finitePosition(reader)) * kCentimetres));
    }
    // With no triangles, the positions are still read and checked, but no collision model is
    // added.
    if (triangles == 0) return {};
    // The normals and UVs are zero-filled so that their sizes match the vertex count.
    mesh.normals.assign(vertices * 3, 0.0f);
    mesh.uv.assign(vertices * 2, 0.0f);
    mesh.indices = std::move(indices);
    mesh.vertexTotal = vertices;
    mesh.indexTotal = triangles * 3;
    ScxModel model;
    model.version = 3;
    model.meshes.push_back(std::move(mesh));
    walk.ground.collision.push_back(std::move(model));
    return {};
}

// "gametype" + space + 0x<hex>, "params" + space + the rest of the line.
void readPlacement(Walk& walk, Bytes payload, std::uint32_t nodeOffset) {
    // Keys are searched in the lowered copy and values are sliced from the original at the same
    // positions. Key case is ignored, but values keep their case.
    const std::string text = decodeWindows1252(payload);
    const std::string lower = asciiLower(text);
    auto valueAfter = [&](std::string_view key) -> std::optional<std::string_view> {
        // Returns the first match that is followed by whitespace. "GameType\t0x4A;" matches,
        // "gametypes" does not, and the value runs to CR, LF or the end of the text.
        for (std::size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
            std::size_t start = at + key.size();
            if (start >= lower.size() || !isAsciiSpace(lower[start])) continue;
            while (start < lower.size() && isAsciiSpace(lower[start])) ++start;
            std::size_t end = lower.find_first_of("\r\n", start);
            if (end == std::string::npos) end = lower.size();
            return std::string_view(text).substr(start, end - start);
        }
        return std::nullopt;
    };
    const auto gameType = valueAfter("gametype");
    const auto params = valueAfter("params");
    // Placement errors are silent: any missing or bad field drops only this placement.
    if (!gameType || !params) return;
    std::string_view typeText = *gameType;
    // Starts after a two-character prefix and extends over the hex digits. For "0x4A;", hexEnd
    // stops at 4, giving "0x4A".
    std::size_t hexEnd = 2;
    while (hexEnd < typeText.size() && hexDigitValue(typeText[hexEnd]) >= 0) ++hexEnd;
    const std::optional<std::uint32_t> typeId = parseHexId(typeText.substr(0, hexEnd));
    const std::optional<std::vector<double>> numbers = parseNumberList(*params);
    // The first six numbers are position x, y, z, then rotation x, y, z.
    if (!typeId || !numbers || numbers->size() < 6) return;
    for (std::size_t i = 0; i < 6; ++i) {
        if (!std::isfinite((*numbers)[i])) return;
    }
    MapPlacement placement;
    // The node offset serves as the placement id, so ids are unique within one tree.
    placement.id = nodeOffset;
    placement.typeId = *typeId;
    placement.pose.position = {(*numbers)[0], (*numbers)[1], (*numbers)[2]};
    placement.pose.rotation = {(*numbers)[3], (*numbers)[4], (*numbers)[5]};
    if (numbers->size() > 6) {
        const double seed = (*numbers)[6];
        // A seventh number becomes the seed only if it is finite and fits int32. The cast
        // truncates toward zero, so 3.7 gives 3.
        if (std::isfinite(seed) && seed >= INT32_MIN && seed <= INT32_MAX) {
            placement.seed = static_cast<std::int32_t>(seed);
        }
    }
    walk.ground.placements.push_back(std::move(placement));
}

Result<void> visit(Walk& walk, std::uint32_t offset, std::uint32_t size, bool mayPlace, std::uint32_t depth) {
    // The root is depth 0, so depths 0 through 64 are accepted: a chain of 65 nodes.
    if (depth > kMaxGroundTreeDepth) return fail("Ground tree depth exceeded");
    // The offset is marked before the node is read, so a child pointing back at any ancestor fails
    // here.
    if (!walk.visited.insert(offset).second) return fail("Ground tree contains repeated offsets");
    const ByteReader whole(walk.pack, "RPK ground");
    // This fails when the offset plus the size runs past the pack.
    ByteReader reader(TRY(whole.range(offset, size)), "Ground node");

    // 1. A list of 32-bit values the ground does not need.
    const std::uint32_t skipped = TRY(reader.u32());
    TRY(reader.skip(TRY(reader.count(skipped, 4)) * 4));

    // 2. The children, laid out like pack table entries.
    const std::uint64_t childCount = TRY(reader.count(TRY(reader.u32()), 23));
    std::vector<Child> children;
    for (std::uint64_t c = 0; c < childCount; ++c) {
        TRY(reader.skip(8));
        const std::uint8_t kind = TRY(reader.u8());
        const std::uint8_t flags = TRY(reader.u8());
        TRY(reader.skip(4));
        const std::uint32_t childOffset = TRY(reader.u32());
        const std::uint32_t childSize = TRY(reader.u32());
        // Skips the variable-length name whose length was just read.
        TRY(reader.skip(TRY(reader.u8())));
        if (flags & kChildHasTransform) TRY(reader.skip(48));
        if (kind == kChildKindNode) children.push_back({childOffset, childSize, (flags & kChildMayPlace) != 0});
    }

    // 3. Tagged chunks until the node ends or a zero tag with zero length.
    while (reader.remaining() >= 8) {
        const Bytes tag = TRY(reader.take(4));
        const std::uint32_t length = TRY(reader.u32());
        const std::string tagText(reinterpret_cast<const char*>(tag.data()), 4);
        // The end mark stops the loop, so any chunks after it are never read.
        if (tagText == std::string("\0\0\0\0", 4) && length == 0) break;
        // The string view stops at the first zero byte, so "RSD\0" is labelled "Ground RSD".
        ByteReader chunk(TRY(reader.take(length)), std::format("Ground {}", std::string_view(tagText.c_str())));
        if (tagText == "POLY") {
            TRY(readPoly(walk, chunk, offset));
        } else if (tagText == "PHYS") {
            TRY(readPhys(walk, chunk, offset));
        } else if (tagText == std::string("RSD\0", 4) && mayPlace) {
            readPlacement(walk, chunk.bytes(), offset);
        }
    }

    // 4. Children, depth first.
    for (const Child& child : children) TRY(visit(walk, child.offset, child.size, child.mayPlace, depth + 1));
    return {};
}

}  // namespace

Result<PackedGround> decodePackedGround(Bytes pack, std::uint32_t offset, std::uint32_t size,
                                        const std::vector<ScxMesh>& materials) {
    Walk walk{pack, materials, {}, {}};
    walk.ground.model.version = 3;
    // The root is visited at depth 0 with placements disallowed.
    TRY(visit(walk, offset, size, false, 0));
    return std::move(walk.ground);
}

}  // namespace velk::world
