/*
 * Serialises draft mesh groups into the two INVO layouts. writeScxV3 streams each group as a
 * material record followed directly by its vertex and index arrays, then closes with a zero word.
 * writeScxV4 first builds a material, a vertex and an index chunk for each group in separate
 * writers. It then emits a directory of chunk offsets, followed by the chunks themselves. Each
 * call is independent and returns a new byte vector.
 */
#include "engine/formats/scx_writer.h"

#include "engine/base/byte_writer.h"

namespace velk {
namespace {

// Counts the record's own leading size word: the offsets noted in writeV3Material run from this
// word at 0 to the end of the 32-byte name at 135.
constexpr std::uint32_t kV3RecordSize = 136;

enum ChunkType : std::uint32_t { kMaterial = 0, kVertices = 4, kIndices = 5 };
// Bits of the version 4 vertex format word; the vertex loop writes position, normal, colour and uv
// always, and uv2 exactly when its bit is set.
enum VertexFlag : std::uint32_t { kPosition = 1u << 0, kNormal = 1u << 6, kColor = 1u << 7, kUv = 1u << 9, kUv2 = 1u << 10 };
enum MaterialProperty : std::uint32_t {
    kDiffuse = 0,
    kReflectionStrength = 0x01000001,
    kMainTexture = 0x06000000,
    kLightmapTexture = 0x06000007,
    kName = 0x08000000,
};

// Clamps to 0..1 and rounds to the nearest byte: 0.8 gives 204.5 before truncation, so 204;
// anything above 1 gives 255.
std::uint8_t unitToByte(float value) {
    const float clamped = value < 0 ? 0 : value > 1 ? 1 : value;
    return static_cast<std::uint8_t>(clamped * 255.0f + 0.5f);
}

// The zero runs keep every field at its fixed offset, so the record ends exactly at kV3RecordSize
// bytes.
void writeV3Material(ByteWriter& out, const ScxDraftGroup& group) {
    out.u32(kV3RecordSize);
    for (float channel : group.diffuse) out.f32(channel);          // 4..19
    out.zeros(12);                                                 // 20..31
    out.f32(group.reflection);                                     // 32
    out.zeros(4);                                                  // 36
    out.u32(group.materialFlags);                                  // 40
    out.u16(group.textureIndex);                                   // 44
    out.zeros(4);                                                  // 46
    out.u16(0xFFFF);                                               // 50: no reflection map
    out.u16(0xFFFF);                                               // 52: no second layer
    out.u16(0xFFFF);                                               // 54
    out.u16(0xFFFF);                                               // 56: no self-illumination
    out.zeros(70 - 58);
    out.u16(0);                                                    // 70: texture UV channel
    out.u16(1);                                                    // 72: second-layer UV channel
    out.zeros(104 - 74);
    out.fixedText(group.name, 32);                                 // 104..135
}

// Each vertex takes 64 bytes: 44 bytes of position, normal, uv, uv2 and colour, then 20 bytes of
// zeros.
void writeV3Geometry(ByteWriter& out, const ScxDraftGroup& group) {
    out.u32(static_cast<std::uint32_t>(group.vertices.size()));
    for (const ScxDraftVertex& vertex : group.vertices) {
        for (float value : vertex.position) out.f32(value);
        for (float value : vertex.normal) out.f32(value);
        for (float value : vertex.uv) out.f32(value);
        // The draft's own uv2 is not used in this version.
        for (float value : vertex.uv) out.f32(value);  // uv2 repeats the first channel
        out.u32(vertex.color);
        out.zeros(8);
        out.f32(0);
        out.f32(0);
        out.zeros(4);
    }
    // Version 3 stores a triangle count here rather than an index count, yet every index is
    // written as a 32-bit word.
    out.u32(static_cast<std::uint32_t>(group.indices.size() / 3));
    for (std::uint32_t index : group.indices) out.u32(index);
}

}  // namespace

// Layout: "INVO", version word 3, each group's record and geometry, then a zero where the next
// record's size word would stand; no groups gives just 12 bytes.
std::vector<std::uint8_t> writeScxV3(std::span<const ScxDraftGroup> groups) {
    ByteWriter out;
    out.ascii("INVO");
    out.u32(3);
    for (const ScxDraftGroup& group : groups) {
        writeV3Material(out, group);
        writeV3Geometry(out, group);
    }
    out.u32(0);
    return out.take();
}

// Directory offsets need every chunk's final size, so bodies are built in memory and copied out
// after the directory.
std::vector<std::uint8_t> writeScxV4(std::span<const ScxDraftGroup> groups) {
    // Chunks first, then the directory that points at them.
    struct Chunk {
        std::uint32_t type;
        std::vector<std::uint8_t> body;
    };
    std::vector<Chunk> chunks;
    for (const ScxDraftGroup& group : groups) {
        ByteWriter material;
        material.u32(0);  // material type
        material.u32(group.materialFlags);
        const bool textured = group.textureIndex != 0xFFFF;
        // Diffuse, reflection and name are always written, plus one property each for a texture
        // and a lightmap; a textured group with a lightmap counts 5.
        material.u32((textured ? 4 : 3) + (group.lightmapIndex ? 1 : 0));
        material.u32(kDiffuse);
        for (float channel : group.diffuse) material.u8(unitToByte(channel));
        material.u32(kReflectionStrength);
        material.f32(group.reflection);
        if (textured) {
            material.u32(kMainTexture);
            material.u32(group.textureIndex);
            material.u32(0);  // UV channel
            material.u32(1);  // tiling
            material.f32(1);
            material.f32(1);
            material.f32(0);
            material.f32(0);
        }
        if (group.lightmapIndex) {
            material.u32(kLightmapTexture);
            material.u32(*group.lightmapIndex);
            material.u32(1);  // UV channel: the second set
            material.u32(1);  // tiling
            material.f32(1);
            material.f32(1);
            material.f32(0);
            material.f32(0);
        }
        material.u32(kName);
        material.fixedText(group.name, 32);
        chunks.push_back({kMaterial, material.take()});

        ByteWriter vertices;
        vertices.u32(static_cast<std::uint32_t>(group.vertices.size()));
        // The uv2 bit and the uv2 floats both depend on lightmapIndex, so each vertex is 36 bytes,
        // or 44 with uv2; colour precedes uv, unlike version 3.
        vertices.u32(kPosition | kNormal | kColor | kUv | (group.lightmapIndex ? kUv2 : 0));
        for (const ScxDraftVertex& vertex : group.vertices) {
            for (float value : vertex.position) vertices.f32(value);
            for (float value : vertex.normal) vertices.f32(value);
            vertices.u32(vertex.color);
            for (float value : vertex.uv) vertices.f32(value);
            if (group.lightmapIndex) {
                for (float value : vertex.uv2) vertices.f32(value);
            }
        }
        chunks.push_back({kVertices, vertices.take()});

        ByteWriter indices;
        // The count here is of indices, not triangles, and each index is cut to 16 bits, so vertex
        // numbers must stay below 65536.
        indices.u32(static_cast<std::uint32_t>(group.indices.size()));
        for (std::uint32_t index : group.indices) indices.u16(static_cast<std::uint16_t>(index));
        chunks.push_back({kIndices, indices.take()});
    }

    ByteWriter out;
    out.ascii("INVO");
    out.u32(4);
    out.u32(static_cast<std::uint32_t>(chunks.size()));
    // The first chunk follows the 12-byte header and an 8-byte type and offset entry per chunk:
    // two groups make six chunks, so the first offset is 60.
    std::uint32_t offset = static_cast<std::uint32_t>(12 + 8 * chunks.size());
    for (const Chunk& chunk : chunks) {
        out.u32(chunk.type);
        out.u32(offset);
        // Steps by the chunk's 8-byte type and size header plus its body, the same bytes the
        // second loop writes, so offsets stay in step with the chunks.
        offset += static_cast<std::uint32_t>(8 + chunk.body.size());
    }
    for (const Chunk& chunk : chunks) {
        out.u32(chunk.type);
        out.u32(static_cast<std::uint32_t>(8 + chunk.body.size()));
        out.raw(chunk.body);
    }
    return out.take();
}

}  // namespace velk
