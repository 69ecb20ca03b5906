/*
 * Builds the pieces the forged maps are assembled from: pack entries whose payload is a key/value
 * property text, deterministic noise textures, a shaded lightmap, and mesh geometry written into
 * an ScxDraftGroup. Geometry is given in metres and scaled to centimetres in vertex, which both
 * quad and box go through. quad appends to whatever the group already holds, so one group can
 * collect any number of quads and boxes.
 */
#include "tools/forge/demo/map_forge.h"

#include <algorithm>
#include <cmath>

namespace velk::forge::maps {

RpakDraftEntry entry(std::uint32_t id, EntryType type, std::string alias, const Properties& properties,
                     std::uint32_t superId) {
    std::string text;
    // Each pair becomes one "key value" line ending in CRLF, in list order. Repeated keys, such as
    // two texture lines, stay as separate lines, and an empty list gives empty text.
    for (const auto& [key, value] : properties) text += key + " " + value + "\r\n";
    return rawEntry(id, type, std::move(alias), propertyPayload(text), superId);
}

RpakDraftEntry rawEntry(std::uint32_t id, EntryType type, std::string alias, std::vector<std::uint8_t> payload,
                        std::uint32_t superId) {
    // Every entry gets compatibility 1.0, and the given id is stored as typeId.
    return RpakDraftEntry{.superId = superId, .typeId = id, .type = type, .compatibility = 1.0f,
                          .alias = std::move(alias), .payload = std::move(payload)};
}

namespace {
std::uint8_t clampByte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }
// The result depends only on (x, y), so the same size and arguments always give the same grain.
// Taking the low byte and subtracting 128 gives a value in -128..127.
int hashed(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<int>((h ^ (h >> 16)) & 0xFF) - 128;
}
}  // namespace

Image grainy(std::uint32_t size, std::array<int, 3> colour, int amount) {
    Image image(size, size);
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            // Scales the noise to about ±amount. For example, with amount 18, hashed 127 gives
            // 2286 / 128 = 17 (truncated) and hashed -128 gives -18. The channels are then clamped
            // and alpha is opaque.
            const int noise = hashed(x, y) * amount / 128;
            std::uint8_t* at = image.at(x, y);
            for (int c = 0; c < 3; ++c) at[c] = clampByte(colour[static_cast<std::size_t>(c)] + noise);
            at[3] = 255;
        }
    }
    return image;
}

Image edgeShade(std::uint32_t size) {
    Image image(size, size);
    for (std::uint32_t y = 0; y < size; ++y) {
        // v is the centre of the row in 0..1, and light = 255 - 110·(|v - 0.5|·2)³. For size 64,
        // row 0 gives about 150 and the middle rows about 255; every pixel in a row is the same
        // grey.
        const double v = (y + 0.5) / size;
        const int light = static_cast<int>(255 - 110 * std::pow(std::fabs(v - 0.5) * 2, 3));
        for (std::uint32_t x = 0; x < size; ++x) {
            std::uint8_t* at = image.at(x, y);
            at[0] = at[1] = at[2] = clampByte(light);
            at[3] = 255;
        }
    }
    return image;
}

ScxDraftVertex vertex(std::array<float, 3> metres, std::array<float, 3> normal, std::array<float, 2> uv,
                      std::uint32_t color, std::array<float, 2> uv2) {
    // Only the position is scaled; the normal, the uvs and the colour pass through unchanged.
    return ScxDraftVertex{{metres[0] * 100, metres[1] * 100, metres[2] * 100}, normal, uv, color, uv2};
}

void quad(ScxDraftGroup& group, std::array<ScxDraftVertex, 4> corners) {
    // base is the vertex count before the append, so the new indices point at these four vertices
    // even after earlier geometry. The triangles 0-1-2 and 0-2-3 share the 0-2 diagonal and keep
    // the corners' winding.
    const auto base = static_cast<std::uint32_t>(group.vertices.size());
    group.vertices.insert(group.vertices.end(), corners.begin(), corners.end());
    group.indices.insert(group.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void box(ScxDraftGroup& group, std::array<float, 3> l, std::array<float, 3> h, std::uint32_t color) {
    using P = std::array<float, 3>;
    // Each face gets its own four vertices, with the face's normal and uvs from 0 to 1. A box
    // therefore adds 24 vertices and 36 indices, and its edges stay flat-shaded.
    auto face = [&](P a, P b, P c, P d, P n) {
        quad(group, {vertex(a, n, {0, 0}, color), vertex(b, n, {1, 0}, color), vertex(c, n, {1, 1}, color),
                     vertex(d, n, {0, 1}, color)});
    };
    face({l[0], l[1], h[2]}, {h[0], l[1], h[2]}, {h[0], h[1], h[2]}, {l[0], h[1], h[2]}, {0, 0, 1});
    face({h[0], l[1], l[2]}, {l[0], l[1], l[2]}, {l[0], h[1], l[2]}, {h[0], h[1], l[2]}, {0, 0, -1});
    face({h[0], l[1], h[2]}, {h[0], l[1], l[2]}, {h[0], h[1], l[2]}, {h[0], h[1], h[2]}, {1, 0, 0});
    face({l[0], l[1], l[2]}, {l[0], l[1], h[2]}, {l[0], h[1], h[2]}, {l[0], h[1], l[2]}, {-1, 0, 0});
    face({l[0], h[1], h[2]}, {h[0], h[1], h[2]}, {h[0], h[1], l[2]}, {l[0], h[1], l[2]}, {0, 1, 0});
    face({l[0], l[1], l[2]}, {h[0], l[1], l[2]}, {h[0], l[1], h[2]}, {l[0], l[1], h[2]}, {0, -1, 0});
}

}  // namespace velk::forge::maps
