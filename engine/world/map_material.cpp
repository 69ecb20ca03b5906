/*
 * Decides how a map mesh is drawn. ddsAlphaMode checks a DDS header, samples a bounded number of
 * compressed blocks or 32-bit pixels, and tallies every decoded alpha in AlphaCounts, whose clear,
 * full and partial proportions become an AlphaMode. mapMaterial combines several inputs into a
 * MapMaterial: the mesh's diffuse alpha and optional channels, the modes its caller obtained for
 * the main and second-layer textures, and the map options. A final pass over the triangles decides
 * whether back faces are drawn.
 */
#include "engine/world/map_material.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace velk::world {
namespace {

// Tallies sampled alphas as clear (0), full (255) or anything in between; these three counts are
// all that mode() needs.
struct AlphaCounts {
    std::uint64_t clear = 0, full = 0, partial = 0;
    void add(std::uint32_t alpha) {
        if (alpha == 0) ++clear;
        else if (alpha == 255) ++full;
        else ++partial;
    }
    // Example: 64 samples with 1 clear and 63 full fail 1 > 1.28, so the single clear texel gives
    // Blend; 16 clear and 48 full pass both thresholds and give Cutout. No samples at all count as
    // opaque.
    AlphaMode mode() const {
        const double total = static_cast<double>(clear + full + partial);
        if (total == 0) return AlphaMode::Opaque;
        if (clear > 0.02 * total && full > 0.05 * total) return AlphaMode::Cutout;
        if (clear || partial) return AlphaMode::Blend;
        return AlphaMode::Opaque;
    }
};

// Sixteen alphas of a DXT5 block.
void dxt5Alphas(const std::uint8_t* block, AlphaCounts& counts) {
    // The two endpoint alphas come first, then 48 bits of 3-bit codes, with texel 0 in the lowest
    // bits.
    const std::uint32_t a0 = block[0], a1 = block[1];
    std::uint64_t codes = 0;
    for (int i = 0; i < 6; ++i) codes |= std::uint64_t{block[2 + i]} << (8 * i);
    for (int texel = 0; texel < 16; ++texel) {
        const std::uint32_t code = (codes >> (3 * texel)) & 7;
        std::uint32_t alpha = 0;
        if (code == 0) alpha = a0;
        else if (code == 1) alpha = a1;
        else if (a0 > a1) alpha = ((8 - code) * a0 + (code - 1) * a1) / 7;
        else if (code == 6) alpha = 0;
        else if (code == 7) alpha = 255;
        else alpha = ((6 - code) * a0 + (code - 1) * a1) / 5;
        counts.add(alpha);
    }
}

void dxt1Alphas(const std::uint8_t* block, AlphaCounts& counts) {
    // Only the endpoints and the 2-bit codes matter: when c0 <= c1, code 3 is a clear texel and
    // every other texel counts as full.
    const std::uint32_t c0 = loadU16(block), c1 = loadU16(block + 2);
    const std::uint32_t codes = loadU32(block + 4);
    for (int texel = 0; texel < 16; ++texel) {
        const std::uint32_t code = (codes >> (2 * texel)) & 3;
        counts.add(c0 <= c1 && code == 3 ? 0 : 255);
    }
}

void dxt3Alphas(const std::uint8_t* block, AlphaCounts& counts) {
    for (int i = 0; i < 8; ++i) {
        // Each byte holds two 4-bit alphas, low nibble first; multiplying by 17 maps 0…15 onto
        // 0…255.
        counts.add((block[i] & 0xF) * 17);
        counts.add((block[i] >> 4) * 17);
    }
}

}  // namespace

AlphaMode ddsAlphaMode(Bytes bytes) {
    // Input shorter than the 128-byte header, or with another magic, is reported as opaque rather
    // than as an error.
    if (bytes.size() < 128 || loadU32(bytes.data()) != 0x20534444) return AlphaMode::Opaque;  // "DDS "
    const std::uint32_t height = loadU32(bytes.data() + 12), width = loadU32(bytes.data() + 16);
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return AlphaMode::Opaque;
    const std::uint32_t fourCc = loadU32(bytes.data() + 84);
    const Bytes data = bytes.subspan(128);
    AlphaCounts counts;
    // Blocks cover 4×4 texels rounded up, so a 5×3 image has 2·1 blocks.
    const std::uint64_t blocks = std::uint64_t{(width + 3) / 4} * ((height + 3) / 4);
    auto sampleBlocks = [&](std::size_t blockSize, auto&& read) {
        // Only complete blocks present in the data are read, so truncated files are sampled as far
        // as they go; the stride caps samples at 4096, e.g. 10000 blocks give stride 3 and 3334
        // samples.
        const std::uint64_t available = std::min<std::uint64_t>(blocks, data.size() / blockSize);
        const std::uint64_t stride = std::max<std::uint64_t>(1, (available + 4095) / 4096);
        for (std::uint64_t b = 0; b < available; b += stride) read(data.data() + b * blockSize, counts);
    };
    if (fourCc == 0x31545844) {  // DXT1
        sampleBlocks(8, dxt1Alphas);
    } else if (fourCc == 0x33545844) {  // DXT3
        sampleBlocks(16, dxt3Alphas);
    } else if (fourCc == 0x35545844) {  // DXT5
        sampleBlocks(16, dxt5Alphas);
    } else if (loadU32(bytes.data() + 88) == 32) {
        const std::uint32_t mask = loadU32(bytes.data() + 104);
        if (mask == 0) return AlphaMode::Opaque;
        // The mask is shifted down to bit 0 and its shifted value scales each field to 0…255, e.g.
        // mask 0xF000 gives shift 12, maximum 15, and alpha 15 becomes 255.
        const int shift = std::countr_zero(mask);
        const std::uint32_t maximum = mask >> shift;
        const std::uint64_t pixels = std::min<std::uint64_t>(std::uint64_t{width} * height, data.size() / 4);
        // At most 65536 pixels are sampled, and only whole pixels present in the data.
        const std::uint64_t stride = std::max<std::uint64_t>(1, (pixels + 65535) / 65536);
        for (std::uint64_t p = 0; p < pixels; p += stride) {
            const std::uint32_t value = (loadU32(data.data() + p * 4) & mask) >> shift;
            counts.add(maximum == 255 ? value : value * 255 / maximum);
        }
    }
    return counts.mode();
}

MapMaterial mapMaterial(std::uint32_t version, const ScxMesh& mesh, std::optional<AlphaMode> mainAlpha,
                        std::optional<AlphaMode> layer2Alpha, const MapMaterialOptions& options) {
    MapMaterial material;
    // Only a diffuse alpha below 1 makes the mesh transparent and stops its depth writes.
    material.opacity = std::clamp(static_cast<double>(mesh.diffuse[3]), 0.0, 1.0);
    // Map meshes stay opaque unless their own opacity asks otherwise.
    if (material.opacity < 1) {
        material.transparent = true;
        material.depthWrite = false;
    }
    material.vertexColors = mesh.colors.has_value();
    // A lightmap needs both its index and the second UV set; otherwise it is dropped and the
    // static shadow term stays on.
    if (mesh.lightmapIndex && mesh.uv2) material.lightmap = *mesh.lightmapIndex;
    material.staticShadow = !material.lightmap;
    // Only a cutout main texture can get an alpha test, and only when the version and mesh check
    // passes; blend textures leave the mesh opaque.
    if (mainAlpha == AlphaMode::Cutout && scxTextureAlphaUsable(version, mesh)) {
        material.alphaTest = scxAlphaTestThreshold(version, mesh);
    }
    // A missing second-layer mode counts as opaque. The overlay therefore needs version 3, a real
    // layer-2 index and a non-opaque mode.
    material.layer2Overlay = version == 3 && mesh.layer2Index && *mesh.layer2Index != kScxNoTexture &&
                             layer2Alpha.value_or(AlphaMode::Opaque) != AlphaMode::Opaque;
    // Version 3 never gets emission. Otherwise the mesh's own self-illumination texture wins; a
    // model with self-illumination elsewhere leaves this mesh unlit, and a model with none lets
    // the diffuse colour glow.
    if (options.nightGroup && version != 3) {
        material.emission = mesh.selfIllumIndex ? Emission::SelfIllumination
                            : options.modelHasSelfIllumination ? Emission::None
                                                               : Emission::Diffuse;
    }
    material.distanceCutoff = options.distanceCutoff;

    // Back faces: ground overlays (transparent, every face up) are always
    // single-sided; opaque meshes whose faces agree with their vertex
    // normals may be, when the option is on.
    bool allUp = true, agree = true;
    // The loop stops early once both flags are false. A mesh with no triangles keeps both flags
    // true.
    for (std::size_t t = 0; t + 2 < mesh.indices.size() && (allUp || agree); t += 3) {
        const float* p[3];
        for (int k = 0; k < 3; ++k) p[k] = &mesh.positions[3 * std::size_t{mesh.indices[t + static_cast<std::size_t>(k)]}];
        const double ux = p[1][0] - p[0][0], uy = p[1][1] - p[0][1], uz = p[1][2] - p[0][2];
        const double vx = p[2][0] - p[0][0], vy = p[2][1] - p[0][1], vz = p[2][2] - p[0][2];
        // The face normal is (p1 − p0) × (p2 − p0); for (0,0,0), (0,0,100), (100,0,0) it is (0,
        // 10000, 0), straight up.
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (length == 0) continue;
        // A face tilted more than about 45° from up (normalised y below 0.7) rules out a ground
        // overlay.
        if (ny / length < 0.7) allUp = false;
        // Vertex normals are compared only when there is one per position; otherwise agreement is
        // not shown and culling stays off.
        if (mesh.normals.size() == mesh.positions.size()) {
            for (int k = 0; k < 3; ++k) {
                const float* n = &mesh.normals[3 * std::size_t{mesh.indices[t + static_cast<std::size_t>(k)]}];
                if (nx * n[0] + ny * n[1] + nz * n[2] <= 0) agree = false;
            }
        } else {
            agree = false;
        }
    }
    // Transparent meshes are decided by facing alone, opaque ones by normal agreement plus the
    // option.
    if (material.transparent && allUp) material.sides = FaceSides::Front;
    else if (!material.transparent && options.backFaceCulling && agree) material.sides = FaceSides::Front;
    return material;
}

}  // namespace velk::world
