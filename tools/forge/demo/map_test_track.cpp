// maps/test_track.rpk: a closed circuit of our own design. Its bottom
// straight passes over the engine's fixed start line (x 0, z -1461.785);
// asphalt (lightmapped, vertex-shaded), red and white kerbs on a gravel
// texture (another surface kind), a grass field, walls, a bridge crossing
// the bottom straight, a sky dome and a sun.
#include <cmath>
#include <numbers>

#include "engine/world/map_writer.h"
#include "tools/forge/demo/map_forge.h"

namespace velk::forge {
namespace {

using namespace maps;

// The bottom of the centre line is kCentreZ - kHalfWidth = -1461.785, exactly the start line's z.
// Changing either constant moves the road off the start line.
constexpr float kCentreZ = -1401.785f;
// The loop spans x from -200 to 200 and z from -1461.785 to -1341.785.
constexpr float kHalfLength = 200.0f;
constexpr float kHalfWidth = 60.0f;
// 160 segments give 161 stations, and so 160 quads in every strip and in each wall.
constexpr int kSegments = 160;
// The road is 12 m wide, and each kerb runs from 6 m to 7.5 m off the centre line.
constexpr float kRoadHalf = 6.0f;
constexpr float kKerbOuter = 7.5f;

// One sample of the centre line. The point's y is always 0, since the track is flat.
struct Station {
    std::array<float, 3> point;
    std::array<float, 2> side;  // horizontal unit vector to the outside
    float distance;             // along the line, metres
};

// A rounded rectangle (superellipse of degree 4) through (0, -1461.785).
std::array<float, 2> centreLine(double t) {
    // x = a·sign(c)·√|c| makes (x/a)⁴ + (z/b)⁴ = c² + s² = 1. At t = -π/2, c is 0 and s is -1,
    // which gives (0, kCentreZ - kHalfWidth) = (0, -1461.785).
    const double c = std::cos(t), s = std::sin(t);
    return {static_cast<float>(kHalfLength * std::copysign(std::sqrt(std::fabs(c)), c)),
            static_cast<float>(kCentreZ + kHalfWidth * std::copysign(std::sqrt(std::fabs(s)), s))};
}

std::vector<Station> stations() {
    std::vector<Station> out;
    float distance = 0;
    for (int i = 0; i <= kSegments; ++i) {
        // Starts half a segment before the bottom of the loop, so that the
        // start line lies inside the first quad; the last station repeats
        // the first exactly, so the loop closes without a seam.
        const double t = -std::numbers::pi / 2 + 2 * std::numbers::pi * ((i % kSegments) - 0.5) / kSegments;
        const auto p = centreLine(t);
        // The tangent comes from a central difference of ±1e-4 in t and is normalised before the
        // rotation. At the bottom of the loop x grows with t, so side becomes (0, -1): towards
        // smaller z, away from the loop's middle.
        const auto ahead = centreLine(t + 1e-4), behind = centreLine(t - 1e-4);
        const float dx = ahead[0] - behind[0], dz = ahead[1] - behind[1];
        const float length = std::hypot(dx, dz);
        // Counter-clockwise travel: the outside is to the right.
        const std::array<float, 2> side{dz / length, -dx / length};
        // distance is the running sum of chord lengths in x and z. It is added before the closing
        // branch, so the last station carries the full length of the loop.
        if (!out.empty()) distance += std::hypot(p[0] - out.back().point[0], p[1] - out.back().point[2]);
        if (i == kSegments) {
            // Uses the first station's point and side rather than the freshly computed ones, so
            // the closing corners match the opening ones bit for bit.
            out.push_back({out.front().point, out.front().side, distance});
            break;
        }
        out.push_back({{p[0], 0, p[1]}, side, distance});
    }
    return out;
}

// A positive by moves outward along side and a negative one inward. The result sits at height and
// ignores the station's y.
std::array<float, 3> offset(const Station& s, float by, float height = 0) {
    return {s.point[0] + s.side[0] * by, height, s.point[2] + s.side[1] * by};
}

// A strip between two offsets from the centre line, one quad per segment.
void strip(ScxDraftGroup& group, const std::vector<Station>& line, float inner, float outer, float height,
           auto&& colourAt, bool lightmapped) {
    // Each segment gets its own four corners, so colours can change sharply from one segment to
    // the next.
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Station& a = line[i];
        const Station& b = line[i + 1];
        // u advances one texture repeat every 10 m along the line. The uv2 u below advances one
        // lightmap repeat every 200 m.
        const float ua = a.distance / 10, ub = b.distance / 10;
        const std::array<float, 3> up{0, 1, 0};
        auto corner = [&](const Station& s, float by, float u, float v) {
            // v runs from 0 at the inner edge to 1 at the outer one, and strips without a lightmap
            // get a uv2 v of 0. colourAt receives the segment index and the corner's offset.
            return vertex(offset(s, by, height), up, {u, v}, colourAt(i, by), {s.distance / 200, lightmapped ? v : 0});
        };
        // The corners go outer at a, outer at b, inner at b, inner at a.
        quad(group, {corner(a, outer, ua, 1), corner(b, outer, ub, 1), corner(b, inner, ub, 0), corner(a, inner, ua, 0)});
    }
}

std::vector<std::uint8_t> roadMesh(const std::vector<Station>& line) {
    // The road is the only mesh written with writeScxV4. The test reads lightmapIndex, uv2 and the
    // colours back from its first mesh.
    ScxDraftGroup road{.name = "asphalt", .textureIndex = 0, .lightmapIndex = 1};
    // The strip runs from -6 to 6 at height 0, so the centre line, and with it the start line,
    // lies on the asphalt at height 0.
    strip(road, line, -kRoadHalf, kRoadHalf, 0.0f, [](std::size_t i, float) -> std::uint32_t {
        // Slightly darker racing line patches every few segments.
        return i % 8 < 4 ? 0xF0F0F0 : 0xD8D8D8;
    }, true);
    return writeScxV4(std::span(&road, 1));
}

std::vector<std::uint8_t> kerbMesh(const std::vector<Station>& line) {
    ScxDraftGroup kerbs{.name = "kerbs", .textureIndex = 0};
    // Even segments are red and odd ones white. Both kerbs use the same segment index, so their
    // colours line up across the road.
    auto redWhite = [](std::size_t i, float) -> std::uint32_t { return i % 2 ? 0xFFFFFF : 0xD02020; };
    // The kerbs sit 4 cm above the road. The outer kerb runs from 6 m to 7.5 m and the inner one
    // from -7.5 m to -6 m, both in the same group.
    strip(kerbs, line, kRoadHalf, kKerbOuter, 0.04f, redWhite, false);
    strip(kerbs, line, -kKerbOuter, -kRoadHalf, 0.04f, redWhite, false);
    return writeScxV3(std::span(&kerbs, 1));
}

std::vector<std::uint8_t> grassMesh() {
    ScxDraftGroup grass{.name = "grass", .textureIndex = 0};
    // A field of 640 m by 360 m centred on the loop, reaching 180 m either side of kCentreZ, well
    // past the loop's 60 m half-width and the bridge's ramps.
    const float x0 = -320, x1 = 320, z0 = kCentreZ - 180, z1 = kCentreZ + 180;
    const std::array<float, 3> up{0, 1, 0};
    // Four tiles so that the texture repeats at a sensible scale.
    for (int tx = 0; tx < 4; ++tx) {
        for (int tz = 0; tz < 4; ++tz) {
            // Each tile is 160 m by 90 m. With uvs from 0 to 16, the texture repeats every 10 m in
            // x and every 5.625 m in z.
            const float ax = x0 + (x1 - x0) * tx / 4, bx = x0 + (x1 - x0) * (tx + 1) / 4;
            const float az = z0 + (z1 - z0) * tz / 4, bz = z0 + (z1 - z0) * (tz + 1) / 4;
            const std::uint32_t tint = (tx + tz) % 2 ? 0xF4FFF4 : 0xE8F8E8;
            // 5 cm below the road, with the tint alternating in a checker pattern.
            quad(grass, {vertex({ax, -0.05f, bz}, up, {0, 16}, tint), vertex({bx, -0.05f, bz}, up, {16, 16}, tint),
                         vertex({bx, -0.05f, az}, up, {16, 0}, tint), vertex({ax, -0.05f, az}, up, {0, 0}, tint)});
        }
    }
    return writeScxV3(std::span(&grass, 1));
}

std::vector<std::uint8_t> wallMesh(const std::vector<Station>& line) {
    ScxDraftGroup walls{.name = "walls", .textureIndex = 0};
    // One wall 10 m inside the centre line and one 16 m outside it, each 1.2 m tall.
    for (float by : {-10.0f, 16.0f}) {
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            const Station& a = line[i];
            const Station& b = line[i + 1];
            // On the outer wall (by > 0) the normal points against side, that is inward. On the
            // inner wall it points along side, outward.
            const float facing = by > 0 ? -1.0f : 1.0f;  // towards the road
            // The normal is taken from station a alone, so each wall quad is flat.
            const std::array<float, 3> n{a.side[0] * facing, 0, a.side[1] * facing};
            // Two white segments, then two blue ones.
            const std::uint32_t colour = i % 4 < 2 ? 0xFFFFFF : 0x5070C0;
            quad(walls, {vertex(offset(a, by, 0), n, {0, 0}, colour), vertex(offset(b, by, 0), n, {1, 0}, colour),
                         vertex(offset(b, by, 1.2f), n, {1, 1}, colour), vertex(offset(a, by, 1.2f), n, {0, 1}, colour)});
        }
    }
    return writeScxV3(std::span(&walls, 1));
}

// A bridge along z across the bottom straight at x 120: ramps, a deck 6 m
// up, two pillars clear of the road.
std::vector<std::uint8_t> bridgeMesh() {
    ScxDraftGroup bridge{.name = "bridge", .textureIndex = 0};
    // The bridge is 8 m wide, centred on x 120. slope is the ramps' pitch, each ramp rising 6 m
    // over 40 m of z.
    const float x0 = 116, x1 = 124, deck = 6;
    const float slope = std::atan2(deck, 40.0f);
    const std::array<float, 3> upSouth{0, std::cos(slope), std::sin(slope)};
    const std::array<float, 3> upNorth{0, std::cos(slope), -std::sin(slope)};
    // Ramp up from the south, deck, ramp down to the north (z grows north).
    quad(bridge, {vertex({x0, 0, -1530}, upSouth, {0, 0}), vertex({x1, 0, -1530}, upSouth, {1, 0}),
                  vertex({x1, deck, -1490}, upSouth, {1, 4}), vertex({x0, deck, -1490}, upSouth, {0, 4})});
    // The deck is 0.5 m thick, from y 5.5 to 6 and from z -1490 to -1430, joining the ramps' top
    // edges.
    box(bridge, {x0, deck - 0.5f, -1490}, {x1, deck, -1430}, 0xE0E0E0);
    quad(bridge, {vertex({x0, deck, -1430}, upNorth, {0, 0}), vertex({x1, deck, -1430}, upNorth, {1, 0}),
                  vertex({x1, 0, -1390}, upNorth, {1, 4}), vertex({x0, 0, -1390}, upNorth, {0, 4})});
    // Two pillars, 2 m deep, at z -1476 and -1444, running from x 118 to 122 and up to the deck's
    // underside. At x 120 the road covers about z -1465.7 to -1453.7, between them.
    for (float z : {-1476.0f, -1444.0f}) box(bridge, {x0 + 2, 0, z - 1}, {x1 - 2, deck - 0.5f, z + 1}, 0xB0B0B0);
    return writeScxV3(std::span(&bridge, 1));
}

std::vector<std::uint8_t> skyMesh() {
    // The dome is 24 quads around by 8 up, a hemisphere of radius 2000 m about the origin. The
    // upper points of the top row all meet at the pole.
    ScxDraftGroup sky{.name = "sky", .diffuse = {1, 1, 1, 1}, .textureIndex = 0};
    constexpr int kAround = 24, kUp = 8;
    constexpr float kRadius = 2000;
    for (int u = 0; u < kAround; ++u) {
        for (int v = 0; v < kUp; ++v) {
            auto point = [&](int a, int b) {
                // pitch goes from 0 at the horizon to π/2 at the top. a = kAround gives a yaw of
                // 2π, the same point as a = 0 but with u 1, so the dome closes.
                const double yaw = 2 * std::numbers::pi * a / kAround, pitch = (std::numbers::pi / 2) * b / kUp;
                const std::array<float, 3> dir{static_cast<float>(std::cos(pitch) * std::cos(yaw)),
                                               static_cast<float>(std::sin(pitch)),
                                               static_cast<float>(std::cos(pitch) * std::sin(yaw))};
                // Light blue at the horizon, deep blue at the top.
                const int r = static_cast<int>(150 - 110 * dir[1]), g = static_cast<int>(190 - 100 * dir[1]);
                // At the horizon (dir y 0), red is 150 and green 190; at the top (y 1) they are 40
                // and 90, while blue stays at F0.
                const std::uint32_t colour = (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | 0xF0u;
                // The normals point inward, towards a viewer at the centre.
                return vertex({dir[0] * kRadius, dir[1] * kRadius, dir[2] * kRadius},
                              {-dir[0], -dir[1], -dir[2]}, {float(a) / kAround, float(b) / kUp}, colour);
            };
            // Seen from inside: the winding runs the other way.
            quad(sky, {point(u, v), point(u, v + 1), point(u + 1, v + 1), point(u + 1, v)});
        }
    }
    return writeScxV3(std::span(&sky, 1));
}

RpakDraft trackPack() {
    // Mesh and texture properties give ids as hex text that matches the entries' ids; mesh 0x10,
    // for instance, is road_mesh. The render entries 0x101 to 0x104 pass 0x100 as superId, while
    // the sky's 0x105 passes none. The test looks up 0x101 and expects 0x21's sourcefile.
    return RpakDraft{
        .entries = {
            rawEntry(0x0001, kGround, "test_track_ground", world::groundPayload("gametype 0x2\r\nparams 0x100\r\n")),
            entry(0x0002, kGameType, "test_track", {{"class", "track"}}),
            entry(0x0010, kMesh, "road_mesh", {{"sourcefile", "maps/test_track/road.scx"}}),
            entry(0x0011, kMesh, "kerb_mesh", {{"sourcefile", "maps/test_track/kerbs.scx"}}),
            entry(0x0012, kMesh, "grass_mesh", {{"sourcefile", "maps/test_track/grass.scx"}}),
            entry(0x0013, kMesh, "wall_mesh", {{"sourcefile", "maps/test_track/walls.scx"}}),
            entry(0x0014, kMesh, "bridge_mesh", {{"sourcefile", "maps/test_track/bridge.scx"}}),
            entry(0x0015, kMesh, "sky_mesh", {{"sourcefile", "maps/test_track/sky.scx"}}),
            entry(0x0100, kRender, "test_track", {{"mesh", "0x10"}, {"texture", "0x20"}, {"texture", "0x24"}}),
            entry(0x0101, kRender, "kerbs", {{"mesh", "0x11"}, {"texture", "0x21"}}, 0x0100),
            entry(0x0102, kRender, "grass", {{"mesh", "0x12"}, {"texture", "0x22"}}, 0x0100),
            entry(0x0103, kRender, "walls", {{"mesh", "0x13"}, {"texture", "0x23"}}, 0x0100),
            entry(0x0104, kRender, "bridge", {{"mesh", "0x14"}, {"texture", "0x23"}}, 0x0100),
            entry(0x0105, kRender, "egbolt_test_track", {{"mesh", "0x15"}, {"texture", "0x25"}}),
            entry(0x0020, kTexture, "asphalt", {{"sourcefile", "maps/test_track/textures/asphalt.dds"}}),
            entry(0x0021, kTexture, "kerb", {{"sourcefile", "maps/test_track/textures/kerb_gravel.dds"}}),
            entry(0x0022, kTexture, "grass", {{"sourcefile", "maps/test_track/textures/grass.dds"}}),
            entry(0x0023, kTexture, "concrete", {{"sourcefile", "maps/test_track/textures/concrete.dds"}}),
            entry(0x0025, kTexture, "sky", {{"sourcefile", "maps/test_track/textures/sky.dds"}}),
            entry(0x0024, kTexture, "lightmap", {{"sourcefile", "maps/test_track/textures/road_lightmap.dds"}}),
            entry(0x0030, kLight, "sun",
                  {{"type", "directional"}, {"direction", "-0.4 -0.8 -0.45"}, {"position", "0 250 0"},
                   {"diffuse", "1 1 0.87 0.72"}, {"ambient", "1 0.35 0.38 0.42"}, {"specular", "1 1 1 1"}}),
        },
    };
}

}  // namespace

// Forges the pack, six meshes, one texture list beside each mesh and six textures. Only the
// lightmap is stored uncompressed; the colour textures are DXT1.
std::vector<ForgedFile> demoTestTrack() {
    // The stations are computed once and passed to the road, the kerbs and the walls, so all three
    // follow the same line.
    const std::vector<Station> line = stations();
    return {
        {"maps/test_track.rpk", writeRpak(trackPack())},
        {"maps/test_track/road.scx", roadMesh(line)},
        {"maps/test_track/kerbs.scx", kerbMesh(line)},
        {"maps/test_track/grass.scx", grassMesh()},
        {"maps/test_track/walls.scx", wallMesh(line)},
        {"maps/test_track/bridge.scx", bridgeMesh()},
        {"maps/test_track/sky.scx", skyMesh()},
        // Each mesh's texture list, as the game keeps one beside every mesh.
        textFile("maps/test_track/road.tex", "textures/asphalt.dds\r\ntextures/road_lightmap.dds\r\n"),
        textFile("maps/test_track/kerbs.tex", "textures/kerb_gravel.dds\r\n"),
        textFile("maps/test_track/grass.tex", "textures/grass.dds\r\n"),
        textFile("maps/test_track/walls.tex", "textures/concrete.dds\r\n"),
        textFile("maps/test_track/bridge.tex", "textures/concrete.dds\r\n"),
        textFile("maps/test_track/sky.tex", "textures/sky.dds\r\n"),
        {"maps/test_track/textures/asphalt.dds", encodeDds(grainy(128, {92, 92, 96}, 18), DdsFormat::Dxt1)},
        {"maps/test_track/textures/kerb_gravel.dds", encodeDds(grainy(64, {235, 235, 235}, 10), DdsFormat::Dxt1)},
        {"maps/test_track/textures/grass.dds", encodeDds(grainy(128, {70, 130, 55}, 30), DdsFormat::Dxt1)},
        {"maps/test_track/textures/concrete.dds", encodeDds(grainy(64, {170, 168, 160}, 14), DdsFormat::Dxt1)},
        {"maps/test_track/textures/sky.dds", encodeDds(grainy(32, {150, 190, 240}, 4), DdsFormat::Dxt1)},
        {"maps/test_track/textures/road_lightmap.dds", encodeDds(edgeShade(64), DdsFormat::Uncompressed32)},
    };
}

}  // namespace velk::forge
