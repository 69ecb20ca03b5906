/*
 * Writes ground trees in the layout the decoder reads. writePackedTree sizes every node first, so
 * that child records can give absolute offsets, then writes the nodes back to back. The chunk
 * payload helpers build POLY and PHYS bodies.
 */
#include "engine/world/map_packed_ground_writer.h"

#include "engine/base/byte_writer.h"

namespace velk::world {
namespace {

constexpr std::size_t kChildRecordSize = 23;  // without name and transform

std::size_t nodeSize(const PackedNode& node) {
    // The skipped-value count, always written as 0, plus the child count.
    std::size_t size = 4 + 4;  // no skipped values, child count
    for (const PackedChild& child : node.children) size += kChildRecordSize + ((child.flags & 1) ? 48 : 0);
    // Each chunk adds 8 bytes of tag and length before its payload.
    for (const PackedChunk& chunk : node.chunks) size += 8 + chunk.payload.size();
    return size;
}

}  // namespace

std::vector<std::uint8_t> polyChunkPayload(const std::vector<PackedMesh>& meshes) {
    ByteWriter out;
    // The 4 bytes the reader skips before the mesh count.
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(meshes.size()));
    for (const PackedMesh& mesh : meshes) {
        out.u32(mesh.material);
        out.u32(static_cast<std::uint32_t>(mesh.vertices.size()));
        out.u32(static_cast<std::uint32_t>(mesh.indices.size() / 3));
        for (const PackedVertex& v : mesh.vertices) {
            for (float f : v.position) out.f32(f);
            for (float f : v.normal) out.f32(f);
            out.u32(v.color);
            // Fills the 4 bytes per vertex that the reader skips.
            out.u32(0);
            for (float f : v.uv) out.f32(f);
        }
        for (std::uint32_t index : mesh.indices) out.u32(index);
    }
    return out.take();
}

std::vector<std::uint8_t> physChunkPayload(const std::vector<std::array<float, 3>>& positions,
                                           const std::vector<std::uint32_t>& indices) {
    ByteWriter out;
    out.u32(static_cast<std::uint32_t>(indices.size() / 3));
    // Only complete index triples are written; each record is 4 zero bytes, three corners and 12
    // zero bytes, 28 in all.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        out.u32(0);
        out.u32(indices[t]);
        out.u32(indices[t + 1]);
        out.u32(indices[t + 2]);
        out.zeros(12);
    }
    out.u32(static_cast<std::uint32_t>(positions.size()));
    for (const auto& p : positions) {
        for (float f : p) out.f32(f);
    }
    return out.take();
}

PackedTree writePackedTree(const std::vector<PackedNode>& nodes, std::uint32_t base) {
    PackedTree tree;
    // Offsets start at base and each node follows the last; with base 12 and two 8-byte nodes, the
    // offsets are 12 and 20.
    std::uint32_t at = base;
    for (const PackedNode& node : nodes) {
        tree.offsets.push_back(at);
        tree.sizes.push_back(static_cast<std::uint32_t>(nodeSize(node)));
        at += tree.sizes.back();
    }
    ByteWriter out;
    for (const PackedNode& node : nodes) {
        out.u32(0);
        out.u32(static_cast<std::uint32_t>(node.children.size()));
        for (const PackedChild& child : node.children) {
            out.u32(0);
            out.u32(0);
            out.u8(child.kind);
            out.u8(child.flags);
            // Fills the 4 bytes the reader skips after the flags.
            out.f32(0);
            out.u32(child.node < nodes.size() ? tree.offsets[child.node] : 0xFFFFFF00u);
            out.u32(child.node < nodes.size() ? tree.sizes[child.node] : 16);
            // A name length of zero, so no name bytes follow.
            out.u8(0);
            if (child.flags & 1) out.zeros(48);
        }
        for (const PackedChunk& chunk : node.chunks) {
            std::string tag = chunk.tag;
            // Pads the tag with zeros to four bytes, so "RSD" becomes "RSD\0".
            tag.resize(4, '\0');
            out.ascii(tag);
            out.u32(static_cast<std::uint32_t>(chunk.payload.size()));
            out.raw(chunk.payload);
        }
    }
    tree.bytes = out.take();
    return tree;
}

}  // namespace velk::world
