/*
 * Parses INVO meshes of version 3 and 4 into ScxModel meshes, reading through a ByteReader over
 * the whole file. Version 3 is a run of material records, each followed by its vertices and
 * triangles. Version 4 is a directory of typed chunks that V4Reader visits in order, keeping a
 * current material, bone palette and group and turning each finished group into a mesh. Both
 * versions summarise geometry into GeometryFacts from the raw bytes for validateMesh; with
 * ScxGeometry::Checked the arrays stay empty. Findings that are not errors go once each into
 * model.warnings.
 */
#include "engine/formats/scx_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <format>

#include "engine/base/fill_once.h"

namespace velk {
namespace {

// Slot index that leaves the illumination and lightmap slots unset in version 4 materials.
constexpr std::uint32_t kNone32 = 0xFFFFFFFF;

// Decoders from interleaved vertex records straight into the mesh's arrays
// (see fillOnce): `Width` values per vertex, the first at `offset` bytes
// into each record of `stride` bytes.
template <std::size_t Width>
void fillFloats(std::vector<float>& out, Bytes records, std::size_t count, std::size_t stride, std::size_t offset) {
    // Output element i is component i % Width of vertex i / Width. With Width 3, element 5 is read
    // at first + stride + 8.
    const std::uint8_t* first = records.data() + offset;
    fillOnce(out, count * Width, [first, stride](std::size_t i) { return loadF32(first + i / Width * stride + i % Width * 4); });
}

// The RGB bytes of the 0xAARRGGBB colours at `offset`.
void fillRgb(std::vector<std::uint8_t>& out, Bytes records, std::size_t count, std::size_t stride, std::size_t offset) {
    // Each colour is read as the bytes B, G, R, A, so 2 - i % 3 yields R, G, B for each vertex in
    // turn.
    const std::uint8_t* first = records.data() + offset;
    fillOnce(out, count * 3, [first, stride](std::size_t i) { return first[i / 3 * stride + 2 - i % 3]; });
}

// The renderer multiplies by these, so a value that is not a number falls
// back to the neutral default instead of poisoning the material.
void keepDiffuseFinite(std::array<float, 4>& diffuse) {
    // Taken from a default ScxMesh, so the fallback follows the struct's own defaults.
    constexpr std::array<float, 4> kDefault = ScxMesh{}.diffuse;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!std::isfinite(diffuse[i])) diffuse[i] = kDefault[i];
    }
}

class Warnings {
public:
    // Appends into the referenced vector, which is model.warnings in parseScx and must outlive
    // this object.
    explicit Warnings(std::vector<std::string>& lines) : lines_(lines) {}

    // The same finding in many materials is one line for the reader.
    void add(std::string line) {
        // The linear search keeps first-seen order; duplicates are dropped, not counted.
        if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) lines_.push_back(std::move(line));
    }

private:
    std::vector<std::string>& lines_;
};

// Numbered by the meshes already in the model, so the first unnamed mesh is material_0.
std::string defaultName(std::size_t meshesSoFar) { return std::format("material_{}", meshesSoFar); }

// Summaries of a mesh's geometry taken from the file's bytes in tight
// branch-free loops, so that the checks need no decoded arrays (see
// ScxGeometry::Checked) and walk the indices one by one only when one is out
// of range.
struct GeometryFacts {
    bool positionsFinite = true;
    // The highest index seen over every run added so far; version 4 adds one run per index chunk.
    std::uint32_t maxIndex = 0;
    std::vector<Bytes> indexRuns;  // where the indices lie, for the message of an index out of range
    // Set by each addIndices call: 4 for version 3 triangles, 2 for version 4 index chunks.
    std::size_t indexSize = 4;     // bytes per index

    // Reads the three floats at the start of each record, where both versions keep the position.
    // The &= keeps the loop free of early exits, and the result is combined with earlier blocks.
    void addPositions(Bytes records, std::size_t count, std::size_t stride) {
        bool finite = true;
        for (std::size_t v = 0; v < count; ++v) {
            const std::uint8_t* at = records.data() + v * stride;
            for (std::size_t k = 0; k < 3; ++k) finite &= std::isfinite(loadF32(at + k * 4));
        }
        positionsFinite = positionsFinite && finite;
    }
    void addIndices(Bytes run, std::size_t size) {
        indexSize = size;
        indexRuns.push_back(run);
        std::uint32_t highest = maxIndex;
        const std::uint8_t* at = run.data();
        // A trailing byte that does not fill a whole index is not counted.
        const std::size_t count = run.size() / size;
        if (size == 2) {
            for (std::size_t i = 0; i < count; ++i) highest = std::max<std::uint32_t>(highest, loadU16(at + i * 2));
        } else {
            for (std::size_t i = 0; i < count; ++i) highest = std::max(highest, loadU32(at + i * 4));
        }
        maxIndex = highest;
    }
    std::uint32_t indexAt(Bytes run, std::size_t i) const {
        return indexSize == 2 ? loadU16(run.data() + i * 2) : loadU32(run.data() + i * 4);
    }
};

Result<void> validateMesh(const ScxMesh& mesh, const GeometryFacts& facts) {
    // The checks run in a fixed order, so a mesh with a partial triangle reports that before any
    // bad position or index.
    if (mesh.indexTotal % 3 != 0) return fail("SCX: incomplete triangle");
    if (!facts.positionsFinite) return fail("SCX: non-finite position");
    const std::size_t vertexCount = mesh.vertexCount();
    // The indices are walked only when the maximum is out of range, to name the first bad index in
    // file order: with 4 vertices and indices 0, 1, 5 the message names 5. The indexTotal guard
    // lets an index-free mesh pass, since maxIndex 0 would otherwise fail against zero vertices.
    if (mesh.indexTotal > 0 && facts.maxIndex >= vertexCount) {
        for (const Bytes run : facts.indexRuns) {
            for (std::size_t i = 0; i < run.size() / facts.indexSize; ++i) {
                const std::uint32_t index = facts.indexAt(run, i);
                if (index >= vertexCount) return fail(std::format("SCX: index {} exceeds vertex count", index));
            }
        }
    }
    return {};
}

// ---- Version 3 -------------------------------------------------------------

constexpr std::uint64_t kV3SmallVertex = 44;
// Small records hold position, normal, uv, uv2 and colour at offsets 0, 12, 24, 32 and 40. Large
// records, used by material records over 56 bytes, also carry uv3 at 52 and end 4 bytes after it.
constexpr std::uint64_t kV3LargeVertex = 64;

// Reads a vertex count with its records, then a triangle count with three 32-bit indices per
// triangle. Each count is handed to reader.count before its bytes are taken.
Result<GeometryFacts> readV3Geometry(ByteReader& reader, ScxMesh& mesh, bool largeVertices, ScxGeometry geometry) {
    const std::uint64_t stride = largeVertices ? kV3LargeVertex : kV3SmallVertex;
    const std::uint32_t vertexCount = TRY(reader.u32());
    TRY(reader.count(vertexCount, stride));
    const Bytes vertices = TRY(reader.take(vertexCount * stride));
    const std::uint32_t triangleCount = TRY(reader.u32());
    TRY(reader.count(triangleCount, 12));
    const Bytes triangles = TRY(reader.take(std::uint64_t{triangleCount} * 12));
    mesh.vertexTotal = vertexCount;
    // Computed in size_t, so three times a 32-bit triangle count cannot wrap.
    mesh.indexTotal = std::size_t{triangleCount} * 3;

    GeometryFacts facts;
    facts.addPositions(vertices, vertexCount, stride);
    facts.addIndices(triangles, 4);
    // Checked mode stops here with the totals set and the arrays empty; validateMesh needs only
    // the facts.
    if (geometry == ScxGeometry::Checked) return facts;

    fillFloats<3>(mesh.positions, vertices, vertexCount, stride, 0);
    fillFloats<3>(mesh.normals, vertices, vertexCount, stride, 12);
    fillFloats<2>(mesh.uv, vertices, vertexCount, stride, 24);
    // uv2 and colours are in every version 3 vertex, so they are always emplaced.
    fillFloats<2>(mesh.uv2.emplace(), vertices, vertexCount, stride, 32);
    fillRgb(mesh.colors.emplace(), vertices, vertexCount, stride, 40);
    // 8 bytes after the colour are not interpreted; uv3 follows them.
    if (largeVertices) fillFloats<2>(mesh.uv3.emplace(), vertices, vertexCount, stride, 52);
    const std::uint8_t* first = triangles.data();
    fillOnce(mesh.indices, mesh.indexTotal, [first](std::size_t i) { return loadU32(first + i * 4); });
    return facts;
}

Result<ScxMesh> readV3Material(ByteReader& reader, std::uint32_t recordSize, std::size_t meshesSoFar,
                               ScxGeometry geometry) {
    // The caller has already read the size word, which belongs to the record. Field offsets below
    // therefore count from the record's first byte: diffuse at 4, reflection at 32, flags at 40.
    const std::uint64_t start = reader.offset() - 4;
    // A reader over exactly recordSize bytes, so field reads are bounded by the record rather than
    // by the file.
    ByteReader record(TRY(reader.range(start, recordSize)), reader.label());
    ScxMesh mesh;

    TRY(record.seek(4));
    for (float& component : mesh.diffuse) component = TRY(record.f32());
    keepDiffuseFinite(mesh.diffuse);
    TRY(record.seek(32));
    const float reflection = TRY(record.f32());
    // A non-finite value becomes 0.5 and any other is clamped to 0 to 1, so 1.7 becomes 1.
    mesh.reflectionStrength = std::isfinite(reflection) ? std::clamp(reflection, 0.0f, 1.0f) : 0.5f;
    TRY(record.seek(40));
    mesh.materialFlags = TRY(record.u32());
    mesh.textureIndex = TRY(record.u16());
    // After the u16 texture index at 44, four bytes are skipped. That places the reflection index
    // at 50 and the layer 2 index at 52.
    TRY(record.skip(4));
    const std::uint16_t reflectionIndex = TRY(record.u16());
    // 65535 leaves the reflection index unset.
    if (reflectionIndex != 65535) mesh.reflectionIndex = reflectionIndex;
    mesh.layer2Index = TRY(record.u16());
    // Only 104- and 136-byte records carry the self-illumination index at 56 and the two channels
    // at 70 and 72. Self-illumination values from 32768 up leave it unset.
    if (recordSize > 56) {
        TRY(record.seek(56));
        const std::uint16_t selfIllum = TRY(record.u16());
        if (selfIllum < 32768) mesh.selfIllumIndex = selfIllum;
        TRY(record.seek(70));
        mesh.textureChannel = TRY(record.u16());
        mesh.layer2Channel = TRY(record.u16());
    }
    // Only the 136-byte record has a name, a 32-byte field at 104.
    if (recordSize == 136) {
        TRY(record.seek(104));
        mesh.name = TRY(record.cstring(32));
    }
    if (mesh.name.empty()) mesh.name = defaultName(meshesSoFar);

    // Geometry always starts right after the record, however many of its fields were read.
    TRY(reader.seek(start + recordSize));
    // Records over 56 bytes pair with 64-byte vertices; 56-byte records pair with 44-byte ones.
    const GeometryFacts facts = TRY(readV3Geometry(reader, mesh, recordSize > 56, geometry));
    TRY(validateMesh(mesh, facts));
    return mesh;
}

Result<void> readV3(ByteReader& reader, ScxModel& model, Warnings& warnings, ScxGeometry geometry) {
    // Each material starts with its size word. A zero word ends the list, and any bytes after it
    // only raise a warning.
    while (reader.remaining() >= 4) {
        const std::uint32_t recordSize = TRY(reader.u32());
        if (recordSize == 0) {
            if (reader.remaining() > 0) {
                warnings.add(std::format("{} trailing bytes after material terminator", reader.remaining()));
            }
            return {};
        }
        // Only these three record sizes have known layouts; any other stops the parse.
        if (recordSize != 56 && recordSize != 104 && recordSize != 136) {
            return fail(std::format("SCX v3: unsupported material size {}", recordSize));
        }
        // The mesh count so far numbers a default name. A failure anywhere in the material or its
        // geometry fails the whole file.
        model.meshes.push_back(TRY(readV3Material(reader, recordSize, model.meshes.size(), geometry)));
    }
    // Leaving the loop with 1 to 3 bytes left means a size word was cut short. With exactly zero
    // left, the file simply ended without a terminator, and that is accepted.
    if (reader.remaining() > 0) return fail("SCX v3: truncated tail");
    return {};
}

// ---- Version 4 -------------------------------------------------------------

namespace vertex {
// Vertex attribute flags. The record holds the 12-byte position first, then each present attribute
// in the order of these bits.
constexpr std::uint32_t kPosition = 1u << 0;
// At most one of bits 1 to 4 may be set, and the explicit weight count is its bit number minus
// one. For example, 0x8 (bit 3) gives 2 explicit weights.
constexpr std::uint32_t kWeights = 0xFu << 1;  // bits 1-4: 0, 1, 2 or 3 explicit weights
constexpr std::uint32_t kBoneIndices = 1u << 5;
constexpr std::uint32_t kNormal = 1u << 6;
constexpr std::uint32_t kColor = 1u << 7;
constexpr std::uint32_t kSkip4 = 1u << 8;
constexpr std::uint32_t kUv = 1u << 9;
constexpr std::uint32_t kUv2 = 1u << 10;
constexpr std::uint32_t kUv3 = 1u << 11;
constexpr std::uint32_t kSkip12 = 1u << 18;
// Any flag outside this mask makes the vertex block unsupported.
constexpr std::uint32_t kKnown =
    kPosition | kWeights | kBoneIndices | kNormal | kColor | kSkip4 | kUv | kUv2 | kUv3 | kSkip12;
}  // namespace vertex

namespace chunk {
// Chunk type words, as stored in the directory and repeated at the start of each chunk.
constexpr std::uint32_t kMaterial = 0;
constexpr std::uint32_t kGroup = 1;
constexpr std::uint32_t kPalettePair = 2;
constexpr std::uint32_t kPalette = 3;
constexpr std::uint32_t kVertices = 4;
constexpr std::uint32_t kIndices = 5;
}  // namespace chunk

// Either bit exempts a detail-only material from the paint mask. Bit 29 also changes the alpha
// test threshold in scxAlphaTestThreshold.
constexpr std::uint32_t kPaintExemptFlags = (1u << 29) | (1u << 30);

// Keeps one current group and turns it into a mesh when a material chunk, an enabled group chunk
// or a second vertex block closes it, or when read finishes. The palette persists across groups,
// and material_ is copied into each group that a vertex block or group chunk opens.
class V4Reader {
public:
    V4Reader(ByteReader& reader, ScxModel& model, Warnings& warnings, ScxGeometry geometry)
        : reader_(reader), model_(model), warnings_(warnings), geometry_(geometry) {}

    Result<void> read() {
        // The whole directory is read before any chunk. Chunks are then visited by offset in
        // directory order, not in file order.
        const std::uint32_t entryCount = TRY(reader_.u32());
        TRY(reader_.count(entryCount, 8));
        std::vector<std::pair<std::uint32_t, std::uint32_t>> directory(entryCount);
        for (auto& [type, offset] : directory) {
            type = TRY(reader_.u32());
            offset = TRY(reader_.u32());
        }
        // Group chunks open meshes only when the very first directory entry is one; otherwise they
        // are read and ignored.
        groupChunksOpenMeshes_ = !directory.empty() && directory.front().first == chunk::kGroup;

        for (const auto& [type, offset] : directory) {
            TRY(reader_.seek(offset));
            // Each chunk begins with its type and a size that counts these 8 header bytes.
            if (TRY(reader_.u32()) != type) return fail("SCX v4: directory type mismatch");
            const std::uint32_t size = TRY(reader_.u32());
            if (size < 8) return fail("SCX v4: invalid chunk size");
            TRY(reader_.require(size, offset));
            TRY(readChunk(type));
            // A chunk may read less than its size, leaving the rest unread, but reading past its
            // end fails.
            if (reader_.offset() > std::uint64_t{offset} + size) return fail("SCX v4: chunk overrun");
        }
        // The last open group becomes a mesh only here.
        TRY(closeGroup());
        return {};
    }

private:
    struct Group {
        ScxMesh mesh;
        // When the group closes, both flags must be set, or neither.
        bool hasVertices = false;
        bool hasIndices = false;
        GeometryFacts facts;
    };

    Result<void> readChunk(std::uint32_t type) {
        switch (type) {
        case chunk::kMaterial: return readMaterial();
        case chunk::kGroup:
            if (groupChunksOpenMeshes_) {
                TRY(closeGroup());
                // A group chunk starts from a default material named by the mesh count, not from
                // the last material chunk.
                material_ = ScxMesh{};
                material_.name = defaultName(model_.meshes.size());
                group_.emplace(Group{material_});
            }
            return {};
        case chunk::kPalettePair: {
            TRY(reader_.skip(4));
            // After the skipped word come two bone entries that form a two-entry palette. A braced
            // list evaluates its elements left to right, so the first word read is the first
            // entry.
            palette_ = {TRY(reader_.u32()), TRY(reader_.u32())};
            return {};
        }
        case chunk::kPalette: return readPalette();
        case chunk::kVertices: return readVertices();
        case chunk::kIndices: return readIndices();
        // Unknown chunk types are warned about once per type and skipped, not failed.
        default: warnings_.add(std::format("Chunk type {}: unsupported payload", type)); return {};
        }
    }

    // 28 bytes: index, channel and tiling words, then four floats. Non-finite scales fall back to
    // 1 and non-finite offsets to 0.
    Result<ScxTextureSlot> readSlot() {
        ScxTextureSlot slot;
        slot.index = TRY(reader_.u32());
        slot.channel = TRY(reader_.u32());
        slot.tiling = TRY(reader_.u32());
        slot.scaleU = TRY(reader_.f32());
        slot.scaleV = TRY(reader_.f32());
        slot.offsetU = TRY(reader_.f32());
        slot.offsetV = TRY(reader_.f32());
        if (!std::isfinite(slot.scaleU)) slot.scaleU = 1.0f;
        if (!std::isfinite(slot.scaleV)) slot.scaleV = 1.0f;
        if (!std::isfinite(slot.offsetU)) slot.offsetU = 0.0f;
        if (!std::isfinite(slot.offsetV)) slot.offsetV = 0.0f;
        return slot;
    }

    Result<void> readMaterial() {
        // The previous group closes first, with its own material.
        TRY(closeGroup());
        // m aliases material_, so later vertex blocks that split this material into groups reuse
        // what is parsed here.
        ScxMesh& m = material_ = ScxMesh{};
        m.materialType = TRY(reader_.u32());
        m.materialFlags = TRY(reader_.u32());
        const std::uint32_t propertyCount = TRY(reader_.u32());
        TRY(reader_.count(propertyCount, 4));
        bool mainGiven = false;
        for (std::uint32_t p = 0; p < propertyCount; ++p) {
            const std::uint32_t id = TRY(reader_.u32());
            // The property id decides the payload's size, so an unknown id cannot be skipped and
            // fails the parse.
            if (id <= 2) {
                const Bytes rgba = TRY(reader_.take(4));
                if (id == 0) {
                    // Bytes map to 0 to 1: 255 becomes 1.0 and 128 about 0.502.
                    for (std::size_t i = 0; i < 4; ++i) m.diffuse[i] = rgba[i] / 255.0f;
                }
            } else if (id >= 0x01000000 && id <= 0x01000002) {
                const float value = TRY(reader_.f32());
                // Unlike version 3, this value is not clamped; only a non-finite one becomes 0.5.
                if (id == 0x01000001) m.reflectionStrength = std::isfinite(value) ? value : 0.5f;
            } else if (id == 0x05000000) {
                const std::uint32_t reference = TRY(reader_.u32());
                if (reference > 255) return fail("SCX v4: alpha reference exceeds 255");
                m.alphaReference = reference;
            } else if (id == 0x07000000) {
                TRY(reader_.skip(4));
                warnings_.add("Material property 0x7000000: value read, shading semantics not implemented");
            } else if (id >= 0x06000000 && id <= 0x06000007) {
                const ScxTextureSlot slot = TRY(readSlot());
                switch (id) {
                case 0x06000000:
                    m.textureIndex = slot.index;
                    m.textureMap = slot;
                    m.paintMask = false;
                    // The main slot wins whichever order the two appear in. If the detail slot
                    // came first, this overwrites its texture and clears the paint mask.
                    mainGiven = true;
                    break;
                case 0x06000001:
                    m.mixIndex = slot.index;
                    m.mixMap = slot;
                    if (!mainGiven) {
                        // A material with only a detail layer paints through it.
                        m.textureIndex = slot.index;
                        m.textureMap = slot;
                        // The paint mask needs both bit 29 and bit 30 clear.
                        m.paintMask = (m.materialFlags & kPaintExemptFlags) == 0;
                    }
                    break;
                case 0x06000003:
                    m.reflectionIndex = slot.index;
                    m.reflectionMap = slot;
                    break;
                case 0x06000004:
                    if (slot.index != kNone32) {
                        m.illuminationIndex = slot.index;
                        m.illuminationMap = slot;
                    }
                    break;
                case 0x06000005:
                    m.selfIllumIndex = slot.index;
                    m.selfIllumMap = slot;
                    break;
                case 0x06000007:
                    if (slot.index != kNone32) {
                        m.lightmapIndex = slot.index;
                        m.lightmapMap = slot;
                    }
                    break;
                default: break;  // 0x06000002 and 0x06000006 carry nothing the engine uses
                }
            } else if (id == 0x08000000) {
                m.name = TRY(reader_.cstring(32));
            } else {
                return fail(std::format("SCX v4: unknown material entry 0x{:x}", id));
            }
        }
        if (m.name.empty()) m.name = defaultName(model_.meshes.size());
        // The group gets a copy; material_ keeps the original for groups split off later.
        group_.emplace(Group{m});
        return {};
    }

    Result<void> readPalette() {
        // A leading word is skipped. The new palette replaces the old one for every later vertex
        // block until the next palette chunk.
        TRY(reader_.skip(4));
        const std::uint32_t count = TRY(reader_.u32());
        if (count == 0) return fail("SCX v4: empty bone palette");
        TRY(reader_.count(count, 4));
        std::vector<std::uint32_t> palette(count);
        for (auto& bone : palette) bone = TRY(reader_.u32());
        palette_ = std::move(palette);
        return {};
    }

    Result<void> readVertices() {
        // Vertices need an open group from a material chunk or an enabled group chunk.
        if (!group_) return fail("SCX v4: vertices before mesh");
        if (group_->hasVertices) {
            // Skinned models split one material into several groups, one per
            // bone palette: the next vertex block starts the next group.
            TRY(closeGroup());
            group_.emplace(Group{material_});
        }
        const std::uint32_t count = TRY(reader_.u32());
        const std::uint32_t flags = TRY(reader_.u32());
        TRY(reader_.count(count, 12));
        // The position bit is required, since every record starts with the position.
        if ((flags & ~vertex::kKnown) != 0 || (flags & vertex::kPosition) == 0) {
            return fail(std::format("SCX v4: unsupported vertex flags 0x{:x}", flags));
        }
        const std::uint32_t weightBits = flags & vertex::kWeights;
        if (std::popcount(weightBits) > 1) return fail("SCX v4: conflicting bone influence flags");
        // With no weight bit there are no explicit weights; countr_zero of a single set bit is
        // that bit's position.
        const std::size_t explicitWeights = weightBits == 0 ? 0 : std::countr_zero(weightBits) - 1;
        const bool skinned = weightBits != 0 || (flags & vertex::kBoneIndices) != 0;
        // Bone indices alone also mark the block as skinned.
        if (skinned && palette_.empty()) return fail("SCX v4: skin vertices without bone palette");

        // Each attribute's place in the vertex record, in the order of the flags.
        std::uint64_t stride = 12;
        const auto place = [&stride](bool present, std::uint64_t size) {
            const std::uint64_t at = stride;
            if (present) stride += size;
            return at;
        };
        // Always placed, with size 0 when there are no explicit weights.
        const std::uint64_t weightsAt = place(true, explicitWeights * 4);
        const std::uint64_t bonesAt = place(flags & vertex::kBoneIndices, 4);
        const std::uint64_t normalAt = place(flags & vertex::kNormal, 12);
        const std::uint64_t colorAt = place(flags & vertex::kColor, 4);
        place(flags & vertex::kSkip4, 4);
        const std::uint64_t uvAt = place(flags & vertex::kUv, 8);
        const std::uint64_t uv2At = place(flags & vertex::kUv2, 8);
        const std::uint64_t uv3At = place(flags & vertex::kUv3, 8);
        place(flags & vertex::kSkip12, 12);
        const Bytes data = TRY(reader_.take(std::uint64_t{count} * stride));

        ScxMesh& mesh = group_->mesh;
        group_->hasVertices = true;
        const std::size_t n = count;
        // The counts are set even in Checked mode, since validateMesh compares indices with them.
        mesh.vertexTotal = n;
        group_->facts.addPositions(data, n, stride);
        const bool hasBones = (flags & vertex::kBoneIndices) != 0;
        // Skin data is checked before the Checked return, so both modes reject the same files.
        if (skinned) TRY(checkSkin(data, n, stride, explicitWeights, weightsAt, hasBones ? &bonesAt : nullptr));
        if (geometry_ == ScxGeometry::Checked) return {};

        fillFloats<3>(mesh.positions, data, n, stride, 0);
        if (flags & vertex::kNormal) fillFloats<3>(mesh.normals, data, n, stride, normalAt);
        if (flags & vertex::kColor) fillRgb(mesh.colors.emplace(), data, n, stride, colorAt);
        if (flags & vertex::kUv) fillFloats<2>(mesh.uv, data, n, stride, uvAt);
        if (flags & vertex::kUv2) fillFloats<2>(mesh.uv2.emplace(), data, n, stride, uv2At);
        if (flags & vertex::kUv3) fillFloats<2>(mesh.uv3.emplace(), data, n, stride, uv3At);
        if (skinned) fillSkin(mesh, data, n, stride, explicitWeights, weightsAt, hasBones ? &bonesAt : nullptr);
        return {};
    }

    // Vertex by vertex, so that the first faulty vertex names the fault: the
    // explicit weights must be numbers and every bone that carries weight
    // must be in the palette.
    Result<void> checkSkin(Bytes data, std::size_t n, std::size_t stride, std::size_t explicitWeights,
                           std::size_t weightsAt, const std::uint64_t* bonesAt) const {
        const std::size_t paletteSize = palette_.size();
        for (std::size_t v = 0; v < n; ++v) {
            const std::uint8_t* vertex = data.data() + v * stride;
            for (std::size_t k = 0; k < explicitWeights; ++k) {
                if (!std::isfinite(loadF32(vertex + weightsAt + k * 4))) return fail("SCX v4: non-finite bone weight");
            }
            if (!bonesAt) continue;
            // Each vertex has one more weighted bone than explicit weights, the last taking the
            // remainder. With 2 explicit weights, bone bytes 0 to 2 are checked and byte 3 is not.
            for (std::size_t k = 0; k <= explicitWeights; ++k) {
                if (vertex[*bonesAt + k] >= paletteSize) return fail("SCX v4: bone index outside palette");
            }
        }
        return {};
    }

    // Four weights and four bone indices per vertex: the explicit weights,
    // then what remains of 1, then zeros; indices as stored (zeros without them).
    void fillSkin(ScxMesh& mesh, Bytes data, std::size_t n, std::size_t stride, std::size_t explicitWeights,
                  std::size_t weightsAt, const std::uint64_t* bonesAt) const {
        // Each mesh of a skinned group gets the palette that is current at its vertex block.
        mesh.bonePalette = palette_;
        const std::uint8_t* weights = data.data() + weightsAt;
        // Two explicit weights of 0.5 and 0.3 give 0.5, 0.3, 0.2, 0. With no explicit weights the
        // first slot is 1.
        fillOnce(mesh.boneWeights, n * 4, [weights, stride, explicitWeights](std::size_t i) {
            const std::uint8_t* vertex = weights + i / 4 * stride;
            const std::size_t slot = i % 4;
            if (slot < explicitWeights) return loadF32(vertex + slot * 4);
            if (slot > explicitWeights) return 0.0f;
            float sum = 0.0f;
            for (std::size_t k = 0; k < explicitWeights; ++k) sum += loadF32(vertex + k * 4);
            return 1.0f - sum;
        });
        if (bonesAt) {
            const std::uint8_t* bones = data.data() + *bonesAt;
            // All four bytes are copied, including any that checkSkin did not compare with the
            // palette.
            fillOnce(mesh.boneIndices, n * 4, [bones, stride](std::size_t i) { return bones[i / 4 * stride + i % 4]; });
        } else {
            // Without stored indices, every vertex refers to palette entry 0.
            mesh.boneIndices.assign(n * 4, 0);
        }
    }

    Result<void> readIndices() {
        if (!group_) return fail("SCX v4: indices before mesh");
        const std::uint32_t count = TRY(reader_.u32());
        // Indices here are 16-bit, unlike version 3's 32-bit triangle indices.
        TRY(reader_.count(count, 2));
        const Bytes data = TRY(reader_.take(std::uint64_t{count} * 2));
        group_->facts.addIndices(data, 2);
        group_->hasIndices = true;
        // Several index chunks in one group add up and are appended in order.
        group_->mesh.indexTotal += count;
        if (geometry_ == ScxGeometry::Checked) return {};

        auto& indices = group_->mesh.indices;
        const std::uint8_t* at = data.data();
        const auto indexAt = [at](std::size_t i) { return std::uint32_t{loadU16(at + i * 2)}; };
        if (indices.empty()) {
            fillOnce(indices, count, indexAt);
        } else {
            indices.append_range(std::views::iota(std::size_t{0}, std::size_t{count}) | std::views::transform(indexAt));
        }
        return {};
    }

    Result<void> closeGroup() {
        if (!group_) return {};
        // The group is moved out and cleared before any check, so a failing group is not left
        // open.
        Group group = std::move(*group_);
        group_.reset();
        // A material that never received geometry is a placeholder, not a mesh.
        if (!group.hasVertices && !group.hasIndices) return {};
        // Vertices without indices, or indices without vertices, fail.
        if (!group.hasVertices || !group.hasIndices) return fail("SCX v4: incomplete mesh group");
        ScxMesh& mesh = group.mesh;
        const std::size_t n = mesh.vertexCount();
        // Decoded meshes without normals or uvs get zero arrays sized to the vertex count; Checked
        // meshes stay empty.
        if (geometry_ == ScxGeometry::Decoded) {
            if (mesh.normals.empty()) mesh.normals.assign(n * 3, 0.0f);
            if (mesh.uv.empty()) mesh.uv.assign(n * 2, 0.0f);
        }
        TRY(validateMesh(mesh, group.facts));
        model_.meshes.push_back(std::move(mesh));
        return {};
    }

    ByteReader& reader_;
    ScxModel& model_;
    Warnings& warnings_;
    ScxGeometry geometry_;
    // Set once by read, from the first directory entry.
    bool groupChunksOpenMeshes_ = false;
    ScxMesh material_;  // the material of the current group, without geometry
    std::optional<Group> group_;
    std::vector<std::uint32_t> palette_;
};

}  // namespace

Result<ScxModel> parseScx(Bytes bytes, ScxGeometry geometry) {
    // The magic is compared before a ByteReader is made, so non-INVO data gets its own message;
    // the version word follows it.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "INVO", 4) != 0) return fail("Not an INVO mesh");
    ByteReader reader(bytes, "SCX");
    TRY(reader.skip(4));
    ScxModel model;
    model.version = TRY(reader.u32());
    Warnings warnings(model.warnings);
    if (model.version == 3) {
        TRY(readV3(reader, model, warnings, geometry));
    } else if (model.version == 4) {
        V4Reader v4(reader, model, warnings, geometry);
        TRY(v4.read());
    } else {
        return fail(std::format("Unsupported SCX version {}", model.version));
    }
    // An empty model is still returned, with a warning.
    if (model.meshes.empty()) warnings.add("Empty SCX placeholder: no geometry");
    return model;
}

bool scxTextureAlphaUsable(std::uint32_t version, const ScxMesh& mesh) {
    // Version 4 texture alpha always applies; version 3 uses it only with flag bit 0.
    return version != 3 || (mesh.materialFlags & 1u) != 0;
}

float scxAlphaTestThreshold(std::uint32_t version, const ScxMesh& mesh) {
    // An explicit reference wins: 128 gives about 0.502.
    if (mesh.alphaReference) return static_cast<float>(*mesh.alphaReference) / 255.0f;
    // Without a reference, version 3 and materials with bit 29 use 56/255, and the rest use 0.5.
    if (version == 3 || (mesh.materialFlags & (1u << 29)) != 0) return 56.0f / 255.0f;
    return 0.5f;
}

bool scxPaintMasked(std::uint32_t version, const ScxMesh& mesh) {
    // True for the version 4 detail-only paint mask. Otherwise true only in version 3, for a
    // material with flag bit 8 whose texture alpha is unusable, that is, with bit 0 clear.
    if (mesh.paintMask) return true;
    return version == 3 && (mesh.materialFlags & (1u << 8)) != 0 && !scxTextureAlphaUsable(version, mesh);
}

}  // namespace velk
