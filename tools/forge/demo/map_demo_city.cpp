// maps/demo_city.rpk: a city of our own making for the streamer to chew on.
// Sixteen ground chunks (streets and raised pavement blocks) over 2 km by
// 2 km, and a placement file of 20,000 objects over 40 object types:
// buildings with paint colours, street lamps with day and night renders,
// trees with variants and a level-of-detail pair, movable cones and bins,
// benches, signs, a traffic light, stop and give-way signs.
#include <cmath>
#include <format>

#include "engine/world/map_placement.h"
#include "engine/world/map_writer.h"
#include "tools/forge/demo/map_forge.h"

namespace velk::forge {
namespace {

using namespace maps;

// The city spans kBlocks × kPitch = 2000 m per side, from −1000 to +1000. Each pavement block is 2
// × kBlockHalf = 80 m across, which leaves 100 − 80 = 20 m of street. kChunks = 4 gives 500 m
// chunks of 5 × 5 blocks, so kBlocks must stay a multiple of kChunks or the integer division drops
// blocks.
constexpr int kBlocks = 20;          // per side
constexpr float kPitch = 100;        // metres from block to block
constexpr float kBlockHalf = 40;     // pavement block half size (streets 20 m wide)
constexpr float kOrigin = -1000;
constexpr int kChunks = 4;           // ground chunks per side

// A small deterministic generator (xorshift), so the city is the same every forge.
struct Random {
    // The state must start non-zero: each xorshift step maps zero to zero, so a zero state would
    // only ever return zero.
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Returns 0.0 to 0.9999 in steps of 0.0001.
    float unit() { return static_cast<float>(next() % 10000) / 10000.0f; }
    // n must be above zero, because a remainder by zero is undefined.
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// Builds chunk (cx, cz) as two groups: one street quad at height 0 over the whole 500 m chunk, and
// one pavement quad for each of its 25 blocks, raised 0.15 m. For cx = 0 the chunk starts at x0 =
// −1000; block bx = 0 is then centred at −950, with pavement from −990 to −910.
std::vector<std::uint8_t> groundChunk(int cx, int cz) {
    ScxDraftGroup streets{.name = "streets", .textureIndex = 0};
    ScxDraftGroup pavement{.name = "pavement", .textureIndex = 1};
    const float size = kBlocks * kPitch / kChunks;
    const float x0 = kOrigin + cx * size, z0 = kOrigin + cz * size;
    const std::array<float, 3> up{0, 1, 0};
    // The UVs run to size / 8 = 62.5 across the chunk, so the street texture repeats every 8 m.
    // The pavement UVs run 0 to 10 over 80 m, which is also an 8 m repeat.
    quad(streets, {vertex({x0, 0, z0 + size}, up, {0, size / 8}), vertex({x0 + size, 0, z0 + size}, up, {size / 8, size / 8}),
                   vertex({x0 + size, 0, z0}, up, {size / 8, 0}), vertex({x0, 0, z0}, up, {0, 0})});
    const int perChunk = kBlocks / kChunks;
    for (int bx = 0; bx < perChunk; ++bx) {
        for (int bz = 0; bz < perChunk; ++bz) {
            const float mx = x0 + (bx + 0.5f) * kPitch, mz = z0 + (bz + 0.5f) * kPitch;
            const float l = mx - kBlockHalf, r = mx + kBlockHalf, n = mz - kBlockHalf, s = mz + kBlockHalf;
            // The tint alternates by the block's position inside the chunk, giving a checkerboard
            // of white and a warmer grey.
            const std::uint32_t tint = (bx + bz) % 2 ? 0xFFFFFF : 0xE8E4DC;
            quad(pavement, {vertex({l, 0.15f, s}, up, {0, 10}, tint), vertex({r, 0.15f, s}, up, {10, 10}, tint),
                            vertex({r, 0.15f, n}, up, {10, 0}, tint), vertex({l, 0.15f, n}, up, {0, 0}, tint)});
        }
    }
    // The group order fixes streets at textureIndex 0 and pavement at 1, matching the .tex file
    // that demoCity writes with asphalt first and pavement second.
    const ScxDraftGroup groups[] = {streets, pavement};
    return writeScxV3(groups);
}

// Builds a mesh of one group holding one axis-aligned box from low to high; color tints its
// vertices and defaults to white.
std::vector<std::uint8_t> boxMesh(std::string name, std::array<float, 3> low, std::array<float, 3> high,
                                  std::array<float, 4> diffuse, std::uint32_t color = 0xFFFFFF) {
    ScxDraftGroup group{.name = std::move(name), .diffuse = diffuse, .textureIndex = 0};
    box(group, low, high, color);
    return writeScxV3(std::span(&group, 1));
}

// Builds two boxes in groups named name_a and name_b. The first box always gets the same brownish
// diffuse, so only the second box's colour varies, as with a lamp pole and its head.
std::vector<std::uint8_t> twoBoxMesh(std::string name, std::array<float, 3> low1, std::array<float, 3> high1,
                                     std::array<float, 3> low2, std::array<float, 3> high2,
                                     std::array<float, 4> diffuse2) {
    ScxDraftGroup first{.name = name + "_a", .diffuse = {0.45f, 0.4f, 0.35f, 1}, .textureIndex = 0};
    box(first, low1, high1);
    ScxDraftGroup second{.name = name + "_b", .diffuse = diffuse2, .textureIndex = 0};
    box(second, low2, high2);
    const ScxDraftGroup groups[] = {first, second};
    return writeScxV3(groups);
}

// An object type: its pack id, its alias, its subtype and the CR LF config text that icfgPayload
// packs with the subtype.
struct ObjectType {
    std::uint32_t id;
    std::string alias;
    std::string subtype;
    std::string cfg;
};

// One object mesh: the id of its render entry, its alias, its .scx path under
// maps/demo_city/objects, and the mesh bytes.
struct Mesh {
    std::uint32_t render;
    std::string alias;
    std::string file;
    std::vector<std::uint8_t> bytes;
};

// The buildings use 0x200 + b for b = 0..11, that is 0x200 to 0x20B. demoCity gives each mesh the
// id render + 0x100, so the mesh ids fall between 0x300 and 0x34B. That keeps them apart from the
// ground ids 0x100 to 0x14F and from the object types, which start at 0x400.
constexpr std::uint32_t kBuildingRender = 0x200;  // 12 of them
constexpr std::uint32_t kLampDay = 0x220, kLampNight = 0x221, kTree = 0x230, kTreeTall = 0x231, kTreeFar = 0x232,
                        kPalm = 0x233, kCone = 0x240, kBin = 0x241, kTrash = 0x242, kBench = 0x243, kPhone = 0x244,
                        kHydrant = 0x245, kFlowers = 0x246, kSign = 0x247, kSignal = 0x248, kBillboard = 0x249,
                        kRailing = 0x24A, kBush = 0x24B;

// Returns 30 meshes: 12 buildings and 18 others.
std::vector<Mesh> objectMeshes() {
    std::vector<Mesh> meshes;
    // file is formatted before alias is moved into the vector, because file is built from alias.
    auto add = [&](std::uint32_t render, std::string alias, std::vector<std::uint8_t> bytes) {
        const std::string file = std::format("maps/demo_city/objects/{}.scx", alias);
        meshes.push_back({render, std::move(alias), file, std::move(bytes)});
    };
    for (int b = 0; b < 12; ++b) {
        // The size depends on b: b = 11 gives w = 20, d = 18 and h = 44.5, a box 40 m by 36 m and
        // 44.5 m tall. objectTypes repeats this formula, so the two must change together.
        const float w = 8 + (b % 4) * 4, d = 8 + (b % 3) * 5, h = 6 + b * 3.5f;
        add(kBuildingRender + b, std::format("krthaz{}", b + 1),
            boxMesh(std::format("building{}", b + 1), {-w, 0, -d}, {w, h, d}, {0.85f, 0.82f, 0.78f, 1}));
    }
    // The day and night lamps share the pole and head boxes and differ only in the colour of the
    // head.
    add(kLampDay, "lamp_day", twoBoxMesh("lamp", {-0.1f, 0, -0.1f}, {0.1f, 6, 0.1f}, {-0.3f, 5.8f, -0.3f}, {0.3f, 6.1f, 0.3f}, {0.6f, 0.6f, 0.6f, 1}));
    add(kLampNight, "lamp_night", twoBoxMesh("lamp_lit", {-0.1f, 0, -0.1f}, {0.1f, 6, 0.1f}, {-0.3f, 5.8f, -0.3f}, {0.3f, 6.1f, 0.3f}, {1, 0.95f, 0.7f, 1}));
    add(kTree, "tree_a", twoBoxMesh("tree", {-0.2f, 0, -0.2f}, {0.2f, 3, 0.2f}, {-1.8f, 2.5f, -1.8f}, {1.8f, 6, 1.8f}, {0.25f, 0.55f, 0.2f, 1}));
    add(kTreeTall, "tree_b", twoBoxMesh("tree_tall", {-0.25f, 0, -0.25f}, {0.25f, 5, 0.25f}, {-1.4f, 4, -1.4f}, {1.4f, 10, 1.4f}, {0.2f, 0.5f, 0.25f, 1}));
    add(kTreeFar, "tree_far", twoBoxMesh("tree_far", {-0.2f, 0, -0.2f}, {0.2f, 3, 0.2f}, {-1.6f, 2.5f, -1.6f}, {1.6f, 6, 1.6f}, {0.3f, 0.55f, 0.25f, 1}));
    add(kPalm, "palm", twoBoxMesh("palm", {-0.15f, 0, -0.15f}, {0.15f, 7, 0.15f}, {-2, 6.8f, -2}, {2, 7.4f, 2}, {0.35f, 0.6f, 0.2f, 1}));
    add(kCone, "cone", boxMesh("cone", {-0.25f, 0, -0.25f}, {0.25f, 0.7f, 0.25f}, {1, 0.45f, 0.05f, 1}));
    add(kBin, "bin", boxMesh("bin", {-0.35f, 0, -0.35f}, {0.35f, 1.1f, 0.35f}, {0.2f, 0.4f, 0.25f, 1}));
    add(kTrash, "trash", boxMesh("trash", {-0.3f, 0, -0.3f}, {0.3f, 0.9f, 0.3f}, {0.35f, 0.35f, 0.4f, 1}));
    add(kBench, "bench", boxMesh("bench", {-1, 0, -0.3f}, {1, 0.5f, 0.3f}, {0.5f, 0.35f, 0.2f, 1}));
    add(kPhone, "phone", boxMesh("phone", {-0.5f, 0, -0.5f}, {0.5f, 2.3f, 0.5f}, {0.7f, 0.15f, 0.1f, 1}));
    add(kHydrant, "hydrant", boxMesh("hydrant", {-0.15f, 0, -0.15f}, {0.15f, 0.8f, 0.15f}, {0.8f, 0.1f, 0.1f, 1}));
    add(kFlowers, "flowers", boxMesh("flowers", {-0.8f, 0, -0.4f}, {0.8f, 0.6f, 0.4f}, {0.6f, 0.3f, 0.5f, 1}));
    add(kSign, "sign", twoBoxMesh("sign", {-0.05f, 0, -0.05f}, {0.05f, 2.2f, 0.05f}, {-0.4f, 2.2f, -0.03f}, {0.4f, 2.9f, 0.03f}, {0.9f, 0.9f, 0.9f, 1}));
    add(kSignal, "signal", twoBoxMesh("signal", {-0.08f, 0, -0.08f}, {0.08f, 3, 0.08f}, {-0.2f, 3, -0.2f}, {0.2f, 4, 0.2f}, {0.1f, 0.1f, 0.1f, 1}));
    add(kBillboard, "billboard", twoBoxMesh("billboard", {-0.2f, 0, -0.2f}, {0.2f, 4, 0.2f}, {-3, 4, -0.1f}, {3, 7, 0.1f}, {0.9f, 0.85f, 0.3f, 1}));
    add(kRailing, "railing", boxMesh("railing", {-2, 0, -0.05f}, {2, 1, 0.05f}, {0.7f, 0.7f, 0.75f, 1}));
    add(kBush, "bush", boxMesh("bush", {-0.8f, 0, -0.8f}, {0.8f, 1.2f, 0.8f}, {0.2f, 0.45f, 0.15f, 1}));
    return meshes;
}

// Each writes one body line. After "body 0" come the half height, five more fields and the box
// half extents; staticBox puts 0 where movableBox puts the mass. Callers pass half the mesh
// height, e.g. 0.35 for the 0.7 m cone.
std::string staticBox(float hx, float hy, float hz) {
    return std::format("body 0 {} 0 0 0 0 0 box {} {} {}\r\n", hy, hx, hy, hz);
}
std::string movableBox(float mass, float hx, float hy, float hz) {
    return std::format("body 0 {} 0 0 0 0 {} box {} {} {}\r\n", hy, mass, hx, hy, hz);
}

// Ids count up from 0x400 in push order, giving 40 types from 0x400 to 0x427. Inserting or moving
// a push renumbers every later type; placements still find types by alias.
std::vector<ObjectType> objectTypes() {
    std::vector<ObjectType> types;
    std::uint32_t id = 0x400;
    for (int b = 0; b < 12; ++b) {
        // Uses the same sizes as objectMeshes: b = 0 gives render 0x200 and a body with half
        // extents 8, 3 and 8.
        const float w = 8 + (b % 4) * 4, d = 8 + (b % 3) * 5, h = 6 + b * 3.5f;
        types.push_back({id++, std::format("krthaz{}", b + 1), "building",
                         std::format("render 0x{:x}\r\ncolors 3 d8c8b0 b8c0c8 e0d0c0\r\n", kBuildingRender + b) +
                             staticBox(w, h / 2, d)});
    }
    // The four lamp types have the same config, two render lines each followed by its flags, and
    // differ only in id and alias.
    for (int l = 0; l < 4; ++l) {
        types.push_back({id++, std::format("lampa_{}", l + 1), "lamp",
                         std::format("render 0x{:x}\r\nflags 68\r\nrender 0x{:x}\r\nflags 4\r\n", kLampDay, kLampNight) +
                             staticBox(0.1f, 3, 0.1f)});
    }
    for (int t = 0; t < 6; ++t) {
        std::string cfg = std::format("render 0x{:x}\r\nrendertypes 2 0x{:x} 0x{:x}\r\n", kTree, kTree, kTreeTall);
        // Only fa6 (t = 5) gets the lod lines and the far tree render. All six trees list kTree
        // and kTreeTall as rendertypes and share one sfx_random line.
        if (t == 5) cfg += std::format("lod 0 60\r\nrender 0x{:x}\r\nlod 60 400\r\n", kTreeFar);
        cfg += "sfx_random 0x600r 25 5 20 6 20\r\n";
        types.push_back({id++, std::format("fa{}", t + 1), "tree", cfg});
    }
    types.push_back({id++, "palm", "tree", std::format("render 0x{:x}\r\n", kPalm)});
    types.push_back({id++, "cone", "prop", std::format("render 0x{:x}\r\n", kCone) + movableBox(4, 0.25f, 0.35f, 0.25f)});
    types.push_back({id++, "kuka_1", "prop", std::format("render 0x{:x}\r\n", kBin) + movableBox(15, 0.35f, 0.55f, 0.35f)});
    types.push_back({id++, "kuka_2", "prop", std::format("render 0x{:x}\r\ncolors 2 406040 604040\r\n", kBin) +
                                                 movableBox(12, 0.35f, 0.55f, 0.35f)});
    types.push_back({id++, "trash_1", "prop", std::format("render 0x{:x}\r\n", kTrash) + movableBox(10, 0.3f, 0.45f, 0.3f)});
    types.push_back({id++, "pad", "prop", std::format("render 0x{:x}\r\n", kBench) + staticBox(1, 0.25f, 0.3f)});
    types.push_back({id++, "telefon", "prop", std::format("render 0x{:x}\r\n", kPhone) + staticBox(0.5f, 1.15f, 0.5f)});
    types.push_back({id++, "tuzcsap", "prop", std::format("render 0x{:x}\r\n", kHydrant) + staticBox(0.15f, 0.4f, 0.15f)});
    types.push_back({id++, "viraglada", "prop", std::format("render 0x{:x}\r\n", kFlowers) + staticBox(0.8f, 0.3f, 0.4f)});
    // The signs, like the palm, the billboard and the bush, get no body line.
    for (int s = 0; s < 3; ++s) {
        types.push_back({id++, std::format("tabla{}", s + 1), "sign", std::format("render 0x{:x}\r\n", kSign)});
    }
    types.push_back({id++, "sign_stop", "sign", std::format("render 0x{:x}\r\n", kSign)});
    types.push_back({id++, "give_way", "sign", std::format("render 0x{:x}\r\n", kSign)});
    types.push_back({id++, "signal_post", "trlight", std::format("render 0x{:x}\r\n", kSignal) + staticBox(0.1f, 2, 0.1f)});
    types.push_back({id++, "reklam_1", "billboard", std::format("render 0x{:x}\r\n", kBillboard)});
    types.push_back({id++, "korlat_1", "railing", std::format("render 0x{:x}\r\n", kRailing) + staticBox(2, 0.5f, 0.05f)});
    types.push_back({id++, "bokor", "bush", std::format("render 0x{:x}\r\n", kBush)});
    return types;
}

// 50 placements per block: its buildings, lamps along its edges, trees,
// props and signs.
std::string placementFile(const std::vector<ObjectType>& types) {
    // Searches the types by alias one by one. An unknown alias gives 0, which no type uses, since
    // ids start at 0x400.
    auto typeOf = [&](std::string_view alias) {
        for (const ObjectType& type : types) {
            if (type.alias == alias) return type.id;
        }
        return 0u;
    };
    // The fixed seed and the fixed order of the draws below make the file the same on every forge;
    // adding or reordering a draw changes everything placed after it.
    Random random{0x5EED1234u};
    std::string out;
    // Reserves room for 20 × 20 blocks × 50 placements at about 140 bytes each, which is 2,800,000
    // bytes.
    out.reserve(std::size_t{kBlocks} * kBlocks * 50 * 140);
    // Placement ids start at 0x10000 and rise by one with each place call, so the 20,000
    // placements end at 0x10000 + 19,999.
    std::uint32_t id = 0x10000;
    auto place = [&](std::uint32_t type, float x, float y, float z, float yaw, std::optional<std::int32_t> seed = {}) {
        // The placement's name is empty, and the pose turns only by yaw: pitch and roll stay 0.
        world::MapPlacement placement{id++, "", type, seed, world::Pose{{x, y, z}, {yaw, 0, 0}}};
        world::appendPlacementBlocks(out, placement);
    };
    constexpr float kHalfPi = 1.5707963f;
    for (int bx = 0; bx < kBlocks; ++bx) {
        for (int bz = 0; bz < kBlocks; ++bz) {
            const float mx = kOrigin + (bx + 0.5f) * kPitch, mz = kOrigin + (bz + 0.5f) * kPitch;
            const float top = 0.15f;
            // 4 buildings, one per quarter.
            for (int q = 0; q < 4; ++q) {
                // q picks the quarter of the block: q = 0 is (−18, −18) from the centre, 1 is
                // (+18, −18), 2 is (−18, +18) and 3 is (+18, +18).
                const float qx = mx + (q % 2 ? 18.0f : -18.0f), qz = mz + (q / 2 ? 18.0f : -18.0f);
                // Yaw is a random multiple of 90 degrees, and the seed is 0, 1 or 2.
                place(typeOf(std::format("krthaz{}", random.below(12) + 1)), qx, top, qz, kHalfPi * random.below(4),
                      static_cast<std::int32_t>(random.below(3)));
            }
            // 8 lamps, two per edge.
            for (int e = 0; e < 4; ++e) {
                for (int k = 0; k < 2; ++k) {
                    const float along = k ? 20.0f : -20.0f;
                    // Edges 0 and 1 lie at mz − 39 and mz + 39, and edges 2 and 3 at mx − 39 and
                    // mx + 39, each 1 m inside the pavement. For example, e = 0 and k = 1 put a
                    // lamp at (mx + 20, mz − 39).
                    const float x = e < 2 ? mx + along : mx + (e == 2 ? -kBlockHalf + 1 : kBlockHalf - 1);
                    const float z = e < 2 ? mz + (e == 0 ? -kBlockHalf + 1 : kBlockHalf - 1) : mz + along;
                    place(typeOf(std::format("lampa_{}", random.below(4) + 1)), x, top, z, 0);
                }
            }
            // 12 trees along the pavement, one palm among them now and then.
            for (int t = 0; t < 12; ++t) {
                // Trees step 6.5 m from mx − 36 to mx + 35.5 and alternate between z = mz − 37 and
                // z = mz + 37.
                const float x = mx - 36 + 6.5f * static_cast<float>(t % 12), z = mz + (t % 2 ? 37.0f : -37.0f);
                // About one tree in ten is a palm. The fa type is drawn only when the tree is not
                // a palm, so the number of draws per tree varies.
                const bool palm = random.below(10) == 0;
                // Trees 0, 3, 6 and 9 of each block get seed −1; the others get no seed.
                place(palm ? typeOf("palm") : typeOf(std::format("fa{}", random.below(6) + 1)), x, top, z,
                      random.unit() * 6.28f, t % 3 == 0 ? std::optional<std::int32_t>(-1) : std::nullopt);
            }
            // Movable props: cones on the street, bins on the pavement, some
            // dropped from a little height so that loading settles them.
            for (int c = 0; c < 4; ++c) {
                // Cones stand in the street 44 to 48.5 m east of the centre, past the 40 m
                // pavement edge; the fourth cone starts 1.2 m up.
                place(typeOf("cone"), mx + kBlockHalf + 4 + c * 1.5f, c == 3 ? 1.2f : 0.0f, mz - 10 + c, 0);
            }
            for (const char* bin : {"kuka_1", "kuka_2", "trash_1"}) {
                place(typeOf(bin), mx - 30 + random.unit() * 60, top, mz - 34, 0);
            }
            for (const char* small : {"pad", "pad", "telefon", "tuzcsap", "viraglada"}) {
                place(typeOf(small), mx - 30 + random.unit() * 60, top, mz + 34, random.unit() * 6.28f);
            }
            // Three signs stand along the west edge at z = mz − 20, mz and mz + 20, turned by 90
            // degrees.
            for (int s = 0; s < 3; ++s) place(typeOf(std::format("tabla{}", s + 1)), mx - 38, top, mz - 20 + 20 * s, kHalfPi);
            // Blocks with an odd bx + bz get a stop sign and the others a give-way sign, in a
            // checkerboard.
            place(typeOf((bx + bz) % 2 ? "sign_stop" : "give_way"), mx + 38, top, mz + 38, 0);
            place(typeOf("signal_post"), mx - 38, top, mz - 38, 0);
            place(typeOf("reklam_1"), mx, top, mz, random.unit() * 6.28f);
            place(typeOf("korlat_1"), mx + 10, top, mz + 39, 0);
            place(typeOf("korlat_1"), mx - 10, top, mz + 39, 0);
            // Six bushes stand 10 m apart on the block's centre line, from mx − 25 to mx + 25.
            // With everything above, this makes 50 placements per block.
            for (int b = 0; b < 6; ++b) place(typeOf("bokor"), mx - 25 + 10 * b, top, mz, 0);
        }
    }
    return out;
}

}  // namespace

// Builds the pack entries and the files side by side: each entry names a sourcefile path, and the
// file with that path is pushed to files. The pack is written only after all its entries are in.
std::vector<ForgedFile> demoCity() {
    std::vector<ForgedFile> files;
    RpakDraft pack;
    pack.entries.push_back(entry(0x0010, kTexture, "asphalt", {{"sourcefile", "maps/demo_city/textures/asphalt.dds"}}));
    pack.entries.push_back(entry(0x0011, kTexture, "pavement", {{"sourcefile", "maps/demo_city/textures/pavement.dds"}}));
    pack.entries.push_back(entry(0x0012, kTexture, "facade", {{"sourcefile", "maps/demo_city/textures/facade.dds"}}));
    pack.entries.push_back(entry(0x0013, kTexture, "leaves", {{"sourcefile", "maps/demo_city/textures/leaves_grass.dds"}}));
    // Ground chunks: a parent and fifteen children, each its own mesh.
    for (int c = 0; c < kChunks * kChunks; ++c) {
        // Chunk c gets mesh 0x100 + c and render 0x140 + c. The last entry argument is 0x140 for
        // every chunk but the first, so render 0x140 is the parent of the other fifteen.
        const std::uint32_t mesh = 0x100 + c, render = 0x140 + c;
        const std::string file = std::format("maps/demo_city/ground_{:02}.scx", c);
        pack.entries.push_back(entry(mesh, kMesh, std::format("ground_mesh_{}", c), {{"sourcefile", file}}));
        pack.entries.push_back(entry(render, kRender, std::format("city_ground_{}", c),
                                     {{"mesh", std::format("0x{:x}", mesh)}, {"texture", "0x10"}, {"texture", "0x11"}},
                                     c == 0 ? 0 : 0x140));
        // c % 4 is the chunk's column and c / 4 its row. For example, c = 6 gives cx = 2 and cz =
        // 1, covering x 0 to 500 and z −500 to 0.
        files.push_back({file, groundChunk(c % kChunks, c / kChunks)});
        // Lists asphalt, then pavement: the same order as the render's textures 0x10 and 0x11 and
        // the mesh's textureIndex 0 and 1.
        files.push_back(textFile(std::format("maps/demo_city/ground_{:02}.tex", c),
                                 "textures/asphalt.dds\r\ntextures/pavement.dds\r\n"));
    }
    for (const Mesh& mesh : objectMeshes()) {
        // For example, the cone render 0x240 gets mesh 0x340.
        const std::uint32_t meshId = mesh.render + 0x100;
        // tree_a, tree_b, tree_far, palm and bush get the leaves texture 0x13; every other mesh
        // gets the facade texture 0x12.
        const bool green = mesh.alias.starts_with("tree") || mesh.alias == "palm" || mesh.alias == "bush";
        pack.entries.push_back(entry(meshId, kMesh, mesh.alias + "_mesh", {{"sourcefile", mesh.file}}));
        pack.entries.push_back(entry(mesh.render, kRender, mesh.alias,
                                     {{"mesh", std::format("0x{:x}", meshId)}, {"texture", green ? "0x13" : "0x12"}}));
        files.push_back({mesh.file, mesh.bytes});
        // Cuts the four-character ".scx" suffix, so maps/demo_city/objects/cone.scx gets cone.tex
        // beside it.
        files.push_back(textFile(mesh.file.substr(0, mesh.file.size() - 4) + ".tex",
                                 green ? "maps/demo_city/textures/leaves_grass.dds\r\n" : "maps/demo_city/textures/facade.dds\r\n"));
    }
    const std::vector<ObjectType> types = objectTypes();
    for (const ObjectType& type : types) {
        // The same types vector feeds placementFile, so the type ids used by placements match the
        // object type entries in the pack.
        pack.entries.push_back(rawEntry(type.id, kObjectType, type.alias, world::icfgPayload(type.subtype, type.cfg)));
    }
    files.push_back({"maps/demo_city.rpk", writeRpak(pack)});
    files.push_back(textFile("maps/demo_city.rdb", placementFile(types)));
    // These four textures are the files named by the sourcefile values of entries 0x10 to 0x13,
    // all in DXT1.
    files.push_back({"maps/demo_city/textures/asphalt.dds", encodeDds(grainy(128, {70, 70, 75}, 16), DdsFormat::Dxt1)});
    files.push_back({"maps/demo_city/textures/pavement.dds", encodeDds(grainy(64, {165, 160, 150}, 12), DdsFormat::Dxt1)});
    files.push_back({"maps/demo_city/textures/facade.dds", encodeDds(grainy(64, {220, 215, 205}, 10), DdsFormat::Dxt1)});
    files.push_back({"maps/demo_city/textures/leaves_grass.dds", encodeDds(grainy(64, {90, 150, 70}, 30), DdsFormat::Dxt1)});
    return files;
}

}  // namespace velk::forge
