#include "engine/formats/scx_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <format>

namespace velk {
namespace {

constexpr std::uint32_t kNone32 = 0xFFFFFFFF;

float loadF32(const std::uint8_t* at) {
    std::uint32_t bits = std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
                         (std::uint32_t{at[3]} << 24);
    return std::bit_cast<float>(bits);
}

std::uint32_t loadU32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}

// Little-endian floats as stored; every target of the engine is little-endian.
inline void copyFloats(float* out, const std::uint8_t* at, std::size_t count) {
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(out, at, count * 4);
}

inline void storeRgb(std::uint8_t* rgb, std::uint32_t argb) {
    rgb[0] = static_cast<std::uint8_t>(argb >> 16);
    rgb[1] = static_cast<std::uint8_t>(argb >> 8);
    rgb[2] = static_cast<std::uint8_t>(argb);
}

// The renderer multiplies by these, so a value that is not a number falls
// back to the neutral default instead of poisoning the material.
void keepDiffuseFinite(std::array<float, 4>& diffuse) {
    constexpr std::array<float, 4> kDefault = ScxMesh{}.diffuse;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!std::isfinite(diffuse[i])) diffuse[i] = kDefault[i];
    }
}

class Warnings {
public:
    explicit Warnings(std::vector<std::string>& lines) : lines_(lines) {}

    // The same finding in many materials is one line for the reader.
    void add(std::string line) {
        if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) lines_.push_back(std::move(line));
    }

private:
    std::vector<std::string>& lines_;
};

std::string defaultName(std::size_t meshesSoFar) { return std::format("material_{}", meshesSoFar); }

// Summaries of the decoded arrays taken in tight branch-free loops, so that
// validation walks the indices one by one only when one is out of range.
struct GeometryFacts {
    bool positionsFinite = true;
    std::uint32_t maxIndex = 0;

    void addPositions(const float* values, std::size_t count) {
        bool finite = true;
        for (std::size_t i = 0; i < count; ++i) finite &= std::isfinite(values[i]);
        positionsFinite = positionsFinite && finite;
    }
    void addIndices(const std::uint32_t* values, std::size_t count) {
        std::uint32_t highest = maxIndex;
        for (std::size_t i = 0; i < count; ++i) highest = std::max(highest, values[i]);
        maxIndex = highest;
    }
};

Result<void> validateMesh(const ScxMesh& mesh, const GeometryFacts& facts) {
    if (mesh.indices.size() % 3 != 0) return fail("SCX: incomplete triangle");
    if (!facts.positionsFinite) return fail("SCX: non-finite position");
    const std::size_t vertexCount = mesh.vertexCount();
    if (!mesh.indices.empty() && facts.maxIndex >= vertexCount) {
        for (std::uint32_t index : mesh.indices) {
            if (index >= vertexCount) return fail(std::format("SCX: index {} exceeds vertex count", index));
        }
    }
    return {};
}

// ---- Version 3 -------------------------------------------------------------

constexpr std::uint64_t kV3SmallVertex = 44;
constexpr std::uint64_t kV3LargeVertex = 64;

Result<GeometryFacts> readV3Geometry(ByteReader& reader, ScxMesh& mesh, bool largeVertices) {
    const std::uint64_t stride = largeVertices ? kV3LargeVertex : kV3SmallVertex;
    const std::uint32_t vertexCount = TRY(reader.u32());
    TRY(reader.count(vertexCount, stride));
    const Bytes vertices = TRY(reader.take(vertexCount * stride));

    mesh.positions.resize(std::size_t{vertexCount} * 3);
    mesh.normals.resize(std::size_t{vertexCount} * 3);
    mesh.uv.resize(std::size_t{vertexCount} * 2);
    auto& uv2 = mesh.uv2.emplace(std::size_t{vertexCount} * 2);
    auto& colors = mesh.colors.emplace(std::size_t{vertexCount} * 3);
    if (largeVertices) mesh.uv3.emplace(std::size_t{vertexCount} * 2);

    float* positions = mesh.positions.data();
    float* normals = mesh.normals.data();
    float* uv = mesh.uv.data();
    float* uv2Out = uv2.data();
    std::uint8_t* rgb = colors.data();
    float* uv3 = largeVertices ? mesh.uv3->data() : nullptr;
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const std::uint8_t* at = vertices.data() + v * stride;
        copyFloats(positions + v * 3, at, 3);
        copyFloats(normals + v * 3, at + 12, 3);
        copyFloats(uv + v * 2, at + 24, 2);
        copyFloats(uv2Out + v * 2, at + 32, 2);
        storeRgb(rgb + v * 3, loadU32(at + 40));
        // 8 bytes after the colour are not interpreted; uv3 follows them.
        if (largeVertices) copyFloats(uv3 + v * 2, at + 52, 2);
    }

    const std::uint32_t triangleCount = TRY(reader.u32());
    TRY(reader.count(triangleCount, 12));
    const Bytes triangles = TRY(reader.take(std::uint64_t{triangleCount} * 12));
    mesh.indices.resize(std::size_t{triangleCount} * 3);
    if (!triangles.empty()) std::memcpy(mesh.indices.data(), triangles.data(), triangles.size());
    GeometryFacts facts;
    facts.addPositions(mesh.positions.data(), mesh.positions.size());
    facts.addIndices(mesh.indices.data(), mesh.indices.size());
    return facts;
}

Result<ScxMesh> readV3Material(ByteReader& reader, std::uint32_t recordSize, std::size_t meshesSoFar) {
    const std::uint64_t start = reader.offset() - 4;
    ByteReader record(TRY(reader.range(start, recordSize)), reader.label());
    ScxMesh mesh;

    TRY(record.seek(4));
    for (float& component : mesh.diffuse) component = TRY(record.f32());
    keepDiffuseFinite(mesh.diffuse);
    TRY(record.seek(32));
    const float reflection = TRY(record.f32());
    mesh.reflectionStrength = std::isfinite(reflection) ? std::clamp(reflection, 0.0f, 1.0f) : 0.5f;
    TRY(record.seek(40));
    mesh.materialFlags = TRY(record.u32());
    mesh.textureIndex = TRY(record.u16());
    TRY(record.skip(4));
    const std::uint16_t reflectionIndex = TRY(record.u16());
    if (reflectionIndex != 65535) mesh.reflectionIndex = reflectionIndex;
    mesh.layer2Index = TRY(record.u16());
    if (recordSize > 56) {
        TRY(record.seek(56));
        const std::uint16_t selfIllum = TRY(record.u16());
        if (selfIllum < 32768) mesh.selfIllumIndex = selfIllum;
        TRY(record.seek(70));
        mesh.textureChannel = TRY(record.u16());
        mesh.layer2Channel = TRY(record.u16());
    }
    if (recordSize == 136) {
        TRY(record.seek(104));
        mesh.name = TRY(record.cstring(32));
    }
    if (mesh.name.empty()) mesh.name = defaultName(meshesSoFar);

    TRY(reader.seek(start + recordSize));
    const GeometryFacts facts = TRY(readV3Geometry(reader, mesh, recordSize > 56));
    TRY(validateMesh(mesh, facts));
    return mesh;
}

Result<void> readV3(ByteReader& reader, ScxModel& model, Warnings& warnings) {
    while (reader.remaining() >= 4) {
        const std::uint32_t recordSize = TRY(reader.u32());
        if (recordSize == 0) {
            if (reader.remaining() > 0) {
                warnings.add(std::format("{} trailing bytes after material terminator", reader.remaining()));
            }
            return {};
        }
        if (recordSize != 56 && recordSize != 104 && recordSize != 136) {
            return fail(std::format("SCX v3: unsupported material size {}", recordSize));
        }
        model.meshes.push_back(TRY(readV3Material(reader, recordSize, model.meshes.size())));
    }
    if (reader.remaining() > 0) return fail("SCX v3: truncated tail");
    return {};
}

// ---- Version 4 -------------------------------------------------------------

namespace vertex {
constexpr std::uint32_t kPosition = 1u << 0;
constexpr std::uint32_t kWeights = 0xFu << 1;  // bits 1-4: 0, 1, 2 or 3 explicit weights
constexpr std::uint32_t kBoneIndices = 1u << 5;
constexpr std::uint32_t kNormal = 1u << 6;
constexpr std::uint32_t kColor = 1u << 7;
constexpr std::uint32_t kSkip4 = 1u << 8;
constexpr std::uint32_t kUv = 1u << 9;
constexpr std::uint32_t kUv2 = 1u << 10;
constexpr std::uint32_t kUv3 = 1u << 11;
constexpr std::uint32_t kSkip12 = 1u << 18;
constexpr std::uint32_t kKnown =
    kPosition | kWeights | kBoneIndices | kNormal | kColor | kSkip4 | kUv | kUv2 | kUv3 | kSkip12;
}  // namespace vertex

namespace chunk {
constexpr std::uint32_t kMaterial = 0;
constexpr std::uint32_t kGroup = 1;
constexpr std::uint32_t kPalettePair = 2;
constexpr std::uint32_t kPalette = 3;
constexpr std::uint32_t kVertices = 4;
constexpr std::uint32_t kIndices = 5;
}  // namespace chunk

constexpr std::uint32_t kPaintExemptFlags = (1u << 29) | (1u << 30);

class V4Reader {
public:
    V4Reader(ByteReader& reader, ScxModel& model, Warnings& warnings)
        : reader_(reader), model_(model), warnings_(warnings) {}

    Result<void> read() {
        const std::uint32_t entryCount = TRY(reader_.u32());
        TRY(reader_.count(entryCount, 8));
        std::vector<std::pair<std::uint32_t, std::uint32_t>> directory(entryCount);
        for (auto& [type, offset] : directory) {
            type = TRY(reader_.u32());
            offset = TRY(reader_.u32());
        }
        groupChunksOpenMeshes_ = !directory.empty() && directory.front().first == chunk::kGroup;

        for (const auto& [type, offset] : directory) {
            TRY(reader_.seek(offset));
            if (TRY(reader_.u32()) != type) return fail("SCX v4: directory type mismatch");
            const std::uint32_t size = TRY(reader_.u32());
            if (size < 8) return fail("SCX v4: invalid chunk size");
            TRY(reader_.require(size, offset));
            TRY(readChunk(type));
            if (reader_.offset() > std::uint64_t{offset} + size) return fail("SCX v4: chunk overrun");
        }
        TRY(closeGroup());
        return {};
    }

private:
    struct Group {
        ScxMesh mesh;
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
                material_ = ScxMesh{};
                material_.name = defaultName(model_.meshes.size());
                group_.emplace(Group{material_});
            }
            return {};
        case chunk::kPalettePair: {
            TRY(reader_.skip(4));
            palette_ = {TRY(reader_.u32()), TRY(reader_.u32())};
            return {};
        }
        case chunk::kPalette: return readPalette();
        case chunk::kVertices: return readVertices();
        case chunk::kIndices: return readIndices();
        default: warnings_.add(std::format("Chunk type {}: unsupported payload", type)); return {};
        }
    }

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
        TRY(closeGroup());
        ScxMesh& m = material_ = ScxMesh{};
        m.materialType = TRY(reader_.u32());
        m.materialFlags = TRY(reader_.u32());
        const std::uint32_t propertyCount = TRY(reader_.u32());
        TRY(reader_.count(propertyCount, 4));
        bool mainGiven = false;
        for (std::uint32_t p = 0; p < propertyCount; ++p) {
            const std::uint32_t id = TRY(reader_.u32());
            if (id <= 2) {
                const Bytes rgba = TRY(reader_.take(4));
                if (id == 0) {
                    for (std::size_t i = 0; i < 4; ++i) m.diffuse[i] = rgba[i] / 255.0f;
                }
            } else if (id >= 0x01000000 && id <= 0x01000002) {
                const float value = TRY(reader_.f32());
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
                    mainGiven = true;
                    break;
                case 0x06000001:
                    m.mixIndex = slot.index;
                    m.mixMap = slot;
                    if (!mainGiven) {
                        // A material with only a detail layer paints through it.
                        m.textureIndex = slot.index;
                        m.textureMap = slot;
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
        group_.emplace(Group{m});
        return {};
    }

    Result<void> readPalette() {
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
        if ((flags & ~vertex::kKnown) != 0 || (flags & vertex::kPosition) == 0) {
            return fail(std::format("SCX v4: unsupported vertex flags 0x{:x}", flags));
        }
        const std::uint32_t weightBits = flags & vertex::kWeights;
        if (std::popcount(weightBits) > 1) return fail("SCX v4: conflicting bone influence flags");
        const std::size_t explicitWeights = weightBits == 0 ? 0 : std::countr_zero(weightBits) - 1;
        const bool skinned = weightBits != 0 || (flags & vertex::kBoneIndices) != 0;
        if (skinned && palette_.empty()) return fail("SCX v4: skin vertices without bone palette");

        std::uint64_t stride = 12 + explicitWeights * 4;
        if (flags & vertex::kBoneIndices) stride += 4;
        if (flags & vertex::kNormal) stride += 12;
        if (flags & vertex::kColor) stride += 4;
        if (flags & vertex::kSkip4) stride += 4;
        if (flags & vertex::kUv) stride += 8;
        if (flags & vertex::kUv2) stride += 8;
        if (flags & vertex::kUv3) stride += 8;
        if (flags & vertex::kSkip12) stride += 12;
        const Bytes data = TRY(reader_.take(std::uint64_t{count} * stride));

        ScxMesh& mesh = group_->mesh;
        group_->hasVertices = true;
        const std::size_t n = count;
        mesh.positions.resize(n * 3);
        if (flags & vertex::kNormal) mesh.normals.resize(n * 3);
        if (flags & vertex::kColor) mesh.colors.emplace().resize(n * 3);
        if (flags & vertex::kUv) mesh.uv.resize(n * 2);
        if (flags & vertex::kUv2) mesh.uv2.emplace(n * 2);
        if (flags & vertex::kUv3) mesh.uv3.emplace(n * 2);
        if (skinned) {
            mesh.bonePalette = palette_;
            mesh.boneIndices.assign(n * 4, 0);
            mesh.boneWeights.assign(n * 4, 0.0f);
        }

        // Raw pointers: the loop runs once per vertex of large files.
        float* positions = mesh.positions.data();
        float* normals = mesh.normals.data();
        std::uint8_t* colors = mesh.colors ? mesh.colors->data() : nullptr;
        float* uv = mesh.uv.data();
        float* uv2 = mesh.uv2 ? mesh.uv2->data() : nullptr;
        float* uv3 = mesh.uv3 ? mesh.uv3->data() : nullptr;
        float* weights = mesh.boneWeights.data();
        std::uint8_t* bones = mesh.boneIndices.data();
        const std::size_t paletteSize = palette_.size();
        for (std::size_t v = 0; v < n; ++v) {
            const std::uint8_t* at = data.data() + v * stride;
            copyFloats(positions + v * 3, at, 3);
            at += 12;
            if (skinned) {
                float* vertexWeights = weights + v * 4;
                float sum = 0.0f;
                for (std::size_t i = 0; i < explicitWeights; ++i) {
                    vertexWeights[i] = loadF32(at + i * 4);
                    if (!std::isfinite(vertexWeights[i])) return fail("SCX v4: non-finite bone weight");
                    sum += vertexWeights[i];
                }
                vertexWeights[explicitWeights] = 1.0f - sum;
            }
            at += explicitWeights * 4;
            if (flags & vertex::kBoneIndices) {
                std::memcpy(bones + v * 4, at, 4);
                for (std::size_t i = 0; i <= explicitWeights; ++i) {
                    if (at[i] >= paletteSize) return fail("SCX v4: bone index outside palette");
                }
                at += 4;
            }
            if (flags & vertex::kNormal) {
                copyFloats(normals + v * 3, at, 3);
                at += 12;
            }
            if (flags & vertex::kColor) {
                storeRgb(colors + v * 3, loadU32(at));
                at += 4;
            }
            if (flags & vertex::kSkip4) at += 4;
            if (flags & vertex::kUv) {
                copyFloats(uv + v * 2, at, 2);
                at += 8;
            }
            if (flags & vertex::kUv2) {
                copyFloats(uv2 + v * 2, at, 2);
                at += 8;
            }
            if (flags & vertex::kUv3) copyFloats(uv3 + v * 2, at, 2);
        }
        group_->facts.addPositions(mesh.positions.data(), mesh.positions.size());
        return {};
    }

    Result<void> readIndices() {
        if (!group_) return fail("SCX v4: indices before mesh");
        const std::uint32_t count = TRY(reader_.u32());
        TRY(reader_.count(count, 2));
        const Bytes data = TRY(reader_.take(std::uint64_t{count} * 2));
        auto& indices = group_->mesh.indices;
        const std::size_t first = indices.size();
        indices.resize(first + count);
        std::uint32_t* out = indices.data() + first;
        for (std::size_t i = 0; i < count; ++i) out[i] = std::uint32_t{data[i * 2]} | (std::uint32_t{data[i * 2 + 1]} << 8);
        group_->facts.addIndices(indices.data() + first, count);
        group_->hasIndices = true;
        return {};
    }

    Result<void> closeGroup() {
        if (!group_) return {};
        Group group = std::move(*group_);
        group_.reset();
        // A material that never received geometry is a placeholder, not a mesh.
        if (!group.hasVertices && !group.hasIndices) return {};
        if (!group.hasVertices || !group.hasIndices) return fail("SCX v4: incomplete mesh group");
        ScxMesh& mesh = group.mesh;
        const std::size_t n = mesh.vertexCount();
        if (mesh.normals.empty()) mesh.normals.assign(n * 3, 0.0f);
        if (mesh.uv.empty()) mesh.uv.assign(n * 2, 0.0f);
        TRY(validateMesh(mesh, group.facts));
        model_.meshes.push_back(std::move(mesh));
        return {};
    }

    ByteReader& reader_;
    ScxModel& model_;
    Warnings& warnings_;
    bool groupChunksOpenMeshes_ = false;
    ScxMesh material_;  // the material of the current group, without geometry
    std::optional<Group> group_;
    std::vector<std::uint32_t> palette_;
};

}  // namespace

Result<ScxModel> parseScx(Bytes bytes) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "INVO", 4) != 0) return fail("Not an INVO mesh");
    ByteReader reader(bytes, "SCX");
    TRY(reader.skip(4));
    ScxModel model;
    model.version = TRY(reader.u32());
    Warnings warnings(model.warnings);
    if (model.version == 3) {
        TRY(readV3(reader, model, warnings));
    } else if (model.version == 4) {
        V4Reader v4(reader, model, warnings);
        TRY(v4.read());
    } else {
        return fail(std::format("Unsupported SCX version {}", model.version));
    }
    if (model.meshes.empty()) warnings.add("Empty SCX placeholder: no geometry");
    return model;
}

bool scxTextureAlphaUsable(std::uint32_t version, const ScxMesh& mesh) {
    return version != 3 || (mesh.materialFlags & 1u) != 0;
}

float scxAlphaTestThreshold(std::uint32_t version, const ScxMesh& mesh) {
    if (mesh.alphaReference) return static_cast<float>(*mesh.alphaReference) / 255.0f;
    if (version == 3 || (mesh.materialFlags & (1u << 29)) != 0) return 56.0f / 255.0f;
    return 0.5f;
}

bool scxPaintMasked(std::uint32_t version, const ScxMesh& mesh) {
    if (mesh.paintMask) return true;
    return version == 3 && (mesh.materialFlags & (1u << 8)) != 0 && !scxTextureAlphaUsable(version, mesh);
}

}  // namespace velk
