/*
 * Tests the whole map load through MapFixture, which holds packs and files in memory, and
 * RecordingSink, which counts what reaches the geometry sink. A shared city pack covers mesh
 * failures, settling, sounds, day and night groups, variants, colours, fixtures and warnings.
 * Smaller packs cover ground choice and dependencies, aborting errors, single-ground mode, a
 * packed ground tree, and the per-type placement cap. Each test calls fixture.load and checks the
 * returned MapLoad and the sink.
 */
#include "engine/world/map_load.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/world/map_fixture.h"
#include "engine/world/map_packed_ground_writer.h"

namespace velk::world {
namespace {

using testing::entry;
using testing::MapFixture;
using testing::RecordingSink;
using testing::textEntry;

// Entry type codes used to build the packs; entries given type 9 match none of them and are not
// read as object types.
constexpr std::uint8_t kMesh = 5, kType = 8, kRender = 14, kGround = 1;

// A map pack with two chunk renders (one whose mesh file is missing), a
// cone (movable), a lamp with day and night renders (static, one box), a
// tree with variants and paint colours, and a stop sign.
MapFixture cityFixture() {
    MapFixture fixture;
    RpakDraft& pack = fixture.pack("maps/town.rpk");
    // The trailing argument of a render text entry names another render as its parent, as the
    // single-ground test relies on.
    pack.entries = {
        textEntry(0x10, kMesh, "a mesh", "sourcefile maps/town/a.scx"),
        textEntry(0x11, kMesh, "b mesh", "sourcefile maps/town/missing.scx"),
        textEntry(0x100, kRender, "town", "mesh 0x10"),
        textEntry(0x101, kRender, "town b", "mesh 0x11", 0x100),
        textEntry(0x20, kMesh, "cone mesh", "sourcefile maps/town/cone.scx"),
        textEntry(0x200, kRender, "cone", "mesh 0x20"),
        textEntry(0x201, kRender, "lamp day", "mesh 0x20"),
        textEntry(0x202, kRender, "lamp_night", "mesh 0x20"),
        textEntry(0x203, kRender, "tree a", "mesh 0x20"),
        textEntry(0x204, kRender, "tree b", "mesh 0x20"),
        entry(0x300, kType, "cone", icfgPayload("prop", "render 0x200\r\nbody 0 0.5 0 0 0 0 5 box 0.5 0.5 0.5\r\n"
                                                        "sfx_random 12 30 2 4 20 6\r\n")),
        entry(0x301, kType, "lampa_1", icfgPayload("prop", "render 0x201\r\nflags 68\r\nrender 0x202\r\nflags 4\r\n"
                                                            "body 0 2 0 0 0 0 0 box 0.2 2 0.2\r\n")),
        entry(0x302, kType, "palm", icfgPayload("prop", "render 0x203 0 0 0\r\nrendertypes 2 0x203 0x204\r\n"
                                                         "colors 2 ff0000 00ff00\r\n")),
        entry(0x303, kType, "sign_stop", icfgPayload("prop", "render 0x200\r\n")),
        entry(0x304, kType, "signal", icfgPayload("trlight", "render 0x200\r\n")),
        textEntry(0x305, 9, "not a type", "x 1"),
    };
    // a.scx gives the chunk the rectangle that the first test checks; cone.scx is the small mesh
    // every object render shares.
    fixture.file("maps/town/a.scx", testing::flatSquareScx(0, -100, 200));
    fixture.file("maps/town/cone.scx", testing::flatSquareScx(0, 0, 1));
    std::string rdb;
    std::uint32_t id = 1;
    // Placement ids run from 1 in call order; a seed is given only where the variant choice
    // matters.
    auto place = [&](std::uint32_t type, Vec3 position, std::optional<std::int32_t> seed = std::nullopt) {
        appendPlacementBlocks(rdb, MapPlacement{id++, "", type, seed, Pose{position, {0, 0, 0}}});
    };
    place(0x300, {0, 1.5, 0});    // hovers 1.5 m over the ground: set down
    place(0x300, {5, 3, 0});      // 3 m up: stays
    place(0x300, {9, -1, 0});     // sunk: stays
    // Two lamps: both land in the day group and the night group, and each adds one box.
    place(0x301, {20, 0, 0});
    place(0x301, {25, 0, 0});
    place(0x302, {30, 0, 0}, 1);  // variant 1, colour 1
    place(0x302, {31, 0, 0}, 2);  // variant 0, colour 0
    // Sign and signal come in this order, which is the order of the fixtures.
    place(0x303, {40, 0, 0});
    place(0x304, {41, 0, 0});
    place(0x305, {42, 0, 0});     // not an object type: ignored
    place(0x9999, {43, 0, 0});    // no such resource: a warning
    fixture.text("maps/town.rdb", rdb);
    return fixture;
}

// The first group with this render and daypart, or nullptr; groups of other dayparts are ignored.
const MapObjectGroup* groupOf(const MapLoad& load, std::uint32_t renderId, Daypart daypart = Daypart::Always) {
    for (const MapObjectGroup& group : load.groups) {
        if (group.renderId == renderId && group.daypart == daypart) return &group;
    }
    return nullptr;
}

TEST(MapLoad, MeshSourcesFeedTheIndicesAndFailuresBecomeWarnings) {
    MapFixture fixture = cityFixture();
    RecordingSink sink;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    const auto load = fixture.load("maps/town.rpk", &sink, {},
                                   [&](std::size_t loaded, std::size_t total) { progress.emplace_back(loaded, total); });
    ASSERT_TRUE(load) << load.error().message();
    // Two chunk renders are sources, but only the one whose mesh exists loads and adds triangles.
    EXPECT_EQ(load->total, 2u);
    EXPECT_EQ(load->loaded, 1u);
    EXPECT_EQ(load->triangles, 2u);
    // Progress is reported for both sources, and both reports show 1 loaded of 2.
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {1, 2}}));
    EXPECT_EQ(sink.terrainMeshes, 1u);
    EXPECT_EQ(sink.collisionMeshes, 1u);
    ASSERT_FALSE(load->warnings.empty());
    // The mesh warning comes first because mesh sources load before objects; the missing type adds
    // its warning later.
    EXPECT_EQ(load->warnings[0], "0x101: Asset missing: maps/town/missing.scx");
    EXPECT_TRUE(std::count(load->warnings.begin(), load->warnings.end(),
                           "Object type 0x9999: Resource 0x9999 missing in maps/town.rpk"))
        << ::testing::PrintToString(load->warnings);

    // The chunk is one pinned terrain group measured to its rectangle.
    const MapObjectGroup* chunk = groupOf(*load, 0x100);
    ASSERT_NE(chunk, nullptr);
    EXPECT_TRUE(chunk->pinned);
    EXPECT_EQ(chunk->role, OcclusionRole::Terrain);
    ASSERT_EQ(chunk->placements.size(), 1u);
    EXPECT_EQ(chunk->placements[0].bounds, (StreamBounds{-100, 100, -200, 0}));
    EXPECT_EQ(load->scene.fogColor, 0x8295A3u);
    EXPECT_EQ(load->scene.orbitTarget, (Vec3{0, 2, -650}));
}

TEST(MapLoad, MovableObjectsSettleOnlyWhenHoveringUpToTwoMetres) {
    MapFixture fixture = cityFixture();
    RecordingSink sink;
    const auto load = fixture.load("maps/town.rpk", &sink);
    ASSERT_TRUE(load) << load.error().message();
    // Three cone placements give three props in placement order; the lamp, palm, sign and signal
    // are static.
    ASSERT_EQ(load->props.size(), 3u);
    // The box's bottom is at body y 0.5 − 0.5 = 0 in the prop's frame.
    EXPECT_DOUBLE_EQ(load->props[0].matrix[1][3], 0.0);
    // A gap of -3 is beyond the 2 m limit, so it stays.
    EXPECT_DOUBLE_EQ(load->props[1].matrix[1][3], 3.0);
    // Below the ground the gap is positive, so nothing moves.
    EXPECT_DOUBLE_EQ(load->props[2].matrix[1][3], -1.0);
    EXPECT_DOUBLE_EQ(load->props[0].mass, 5.0);
    const MapObjectGroup* cones = groupOf(*load, 0x200);
    ASSERT_NE(cones, nullptr);
    EXPECT_EQ(cones->mobility, Mobility::Movable);
    EXPECT_EQ(cones->role, OcclusionRole::Prop);
    // The render instance uses the settled matrix too, not the placed pose.
    EXPECT_DOUBLE_EQ(cones->placements[0].position[1], 0.0);
    // Random sounds, one emitter per placement.
    ASSERT_EQ(load->emitters.size(), 3u);
    EXPECT_EQ(load->emitters[0].kind, EmitterKind::Random);
    EXPECT_EQ(load->emitters[0].sound, 12u);
    EXPECT_EQ(load->emitters[0].maxDelay, 4);
    EXPECT_EQ(load->emitters[0].toHour, 6);
}

TEST(MapLoad, StaticTypesAddBoxesAndSplitDayAndNight) {
    MapFixture fixture = cityFixture();
    RecordingSink sink;
    const auto load = fixture.load("maps/town.rpk", &sink);
    ASSERT_TRUE(load) << load.error().message();
    // Only the lamp has a box body; it weighs nothing, so it is static.
    ASSERT_EQ(sink.boxes.size(), 2u);
    // The second lamp, placed at x 25, with the body's y of 2 added through its pose.
    EXPECT_DOUBLE_EQ(sink.boxes[1].first[0][3], 25.0);
    EXPECT_DOUBLE_EQ(sink.boxes[1].first[1][3], 2.0);
    const MapObjectGroup* day = groupOf(*load, 0x201, Daypart::Day);
    const MapObjectGroup* night = groupOf(*load, 0x202, Daypart::Night);
    ASSERT_TRUE(day && night);
    EXPECT_EQ(day->category, ObjectCategory::Streetlights);
    // The night group holds both lamp placements, counted once as a variant and twice as
    // instances.
    EXPECT_EQ(night->placements.size(), 2u);
    EXPECT_EQ(load->nightVariants, 1u);
    EXPECT_EQ(load->nightInstances, 2u);
}

TEST(MapLoad, VariantsColoursFixturesAndCounts) {
    MapFixture fixture = cityFixture();
    RecordingSink sink;
    const auto load = fixture.load("maps/town.rpk", &sink);
    ASSERT_TRUE(load) << load.error().message();
    const MapObjectGroup* a = groupOf(*load, 0x203);
    const MapObjectGroup* b = groupOf(*load, 0x204);
    ASSERT_TRUE(a && b);
    // Seed 2 picks the first variant and first colour, so 0x203 holds only the palm at x 31.
    ASSERT_EQ(a->placements.size(), 1u);
    EXPECT_DOUBLE_EQ(a->placements[0].position[0], 31.0);
    EXPECT_EQ(a->placements[0].paintColor, 0xFF0000u);
    EXPECT_EQ(b->placements[0].paintColor, 0x00FF00u);
    EXPECT_EQ(a->category, ObjectCategory::Trees);
    // Only the stop sign and the signal type yield fixtures, in placement order.
    ASSERT_EQ(load->fixtures.size(), 2u);
    EXPECT_EQ(load->fixtures[0].kind, TrafficFixtureKind::Stop);
    EXPECT_EQ(load->fixtures[1].kind, TrafficFixtureKind::Signal);
    // Eleven placements minus the non-type entry and the missing type leave 9; five types load.
    EXPECT_EQ(load->objects, 9u);
    EXPECT_EQ(load->types.size(), 5u);
}

TEST(MapLoad, GroundChoiceAndDependencies) {
    MapFixture fixture = cityFixture();
    RpakDraft& main = fixture.pack("maps/main.rpk");
    // The town dependency's backslash path is matched as maps/town.rpk; "maps.gone" is looked for
    // as maps/gone.rpk and only warns.
    main.dependencies = {{0x10000, "maps\\town.rpk", 0}, {0x20000, "maps.gone", 0}, {0x30000, "cars/x.rpk", 0}};
    main.entries = {entry(1, kGround, "g1", groundPayload("gametype 0x5\r\nparams 0x9")),
                    entry(2, kGround, "g2", groundPayload("gametype 0x5\r\nparams 0x9"))};
    RecordingSink sink;
    const auto load = fixture.load("maps/main.rpk", &sink);
    ASSERT_TRUE(load) << load.error().message();
    // Two ground entries and no ground id: no ground; the town joins as a source.
    ASSERT_EQ(load->sources.size(), 2u);
    EXPECT_FALSE(load->sources[0].ground);
    // Only the main pack and the town become sources; cars/x.rpk does not.
    EXPECT_EQ(load->sources[1].path, "maps/town.rpk");
    EXPECT_EQ(load->total, 2u);
    EXPECT_EQ(load->warnings[0], "Map dependency maps/gone.rpk: Asset missing: maps/gone.rpk");
    // The town's objects arrive through the dependency, the same 9 as when loading the town alone.
    EXPECT_EQ(load->objects, 9u);
}

TEST(MapLoad, NonFiniteGroundPoseAbortsAndAnUnreadablePackToo) {
    MapFixture fixture;
    fixture.pack("maps/bad.rpk").entries = {entry(1, kGround, "g", groundPayload("gametype 0x5\r\nparams 0x9,0,nan,0,0,0,0"))};
    const auto bad = fixture.load("maps/bad.rpk", nullptr);
    // A NaN in the ground pose fails the whole load instead of warning.
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Ground RSD has a non-finite pose");
    // A missing top pack fails the load as well.
    const auto missing = fixture.load("maps/none.rpk", nullptr);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Asset missing: maps/none.rpk");
}

TEST(MapLoad, SingleGroundModeDrawsTheGroundFamilyWithItsPose) {
    MapFixture fixture;
    RpakDraft& pack = fixture.pack("maps/ring.rpk");
    pack.entries = {
        entry(1, kGround, "ground", groundPayload("gametype 0x2\r\nparams 0x41,10,0,0,0,0,0")),
        textEntry(0x2, 9, "gametype", "native ground"),
        textEntry(0x10, kMesh, "m", "sourcefile maps/ring/a.scx"),
        textEntry(0x40, kRender, "parent", "mesh 0x10"),
        textEntry(0x41, kRender, "ground render", "mesh 0x10", 0x40),
        textEntry(0x42, kRender, "sibling", "mesh 0x10", 0x40),
        entry(0x300, kType, "cone", icfgPayload("prop", "render 0x40\r\n")),
    };
    fixture.file("maps/ring/a.scx", testing::flatSquareScx(0, 0, 4));
    std::string rdb;
    appendPlacementBlocks(rdb, MapPlacement{1, "", 0x300, std::nullopt, {}});
    fixture.text("maps/ring.rdb", rdb);
    const auto load = fixture.load("maps/ring.rpk", nullptr);
    ASSERT_TRUE(load) << load.error().message();
    EXPECT_TRUE(load->singleGround);
    // The ground render's parent and its two children form the family and are all drawn.
    EXPECT_EQ(load->total, 3u);  // parent, ground render, sibling
    // The placement file is ignored in single-ground mode, so no objects load.
    EXPECT_EQ(load->objects, 0u);
    ASSERT_FALSE(load->meshSources.empty());
    // Moved 10 m along x by the ground pose.
    EXPECT_DOUBLE_EQ(load->meshSources[0].bounds.min[0], 8.0);
    EXPECT_DOUBLE_EQ(load->meshSources[0].bounds.max[0], 12.0);
}

TEST(MapLoad, PackedGroundGivesMeshesCollisionAndPlacements) {
    MapFixture fixture;
    // The tree sits after a header the writer leaves room for: the pack is
    // written once to learn where the ground entry's payload lands.
    PackedMesh mesh;
    for (float x : {0.0f, 10.0f}) {
        for (float z : {0.0f, 10.0f}) mesh.vertices.push_back({{x, 0, z}, {0, 1, 0}, 0xFFFFFF, {}});
    }
    mesh.indices = {0, 1, 2, 2, 1, 3};
    std::vector<PackedNode> nodes(2);
    // Node 0 holds the mesh and links node 1, whose RSD chunk yields one placement of type 0x300.
    nodes[0].children = {{1, 32}};
    nodes[0].chunks = {{"POLY", polyChunkPayload({mesh})}};
    nodes[1].chunks = {{"RSD", [] { std::string t = "gametype 0x300\r\nparams 1,0,1,0,0,0"; return std::vector<std::uint8_t>(t.begin(), t.end()); }()}};
    auto build = [&](std::uint32_t base) {
        const PackedTree tree = writePackedTree(nodes, base);
        RpakDraft draft;
        draft.entries = {entry(1, kGround, "ground", groundPayload("gametype 0x2\r\nparams 0x41", tree.bytes)),
                         textEntry(0x2, 9, "gametype", "x 1"),
                         textEntry(0x10, kMesh, "m", "sourcefile maps/packed/a.scy"),
                         textEntry(0x41, kRender, "ground render", "mesh 0x10"),
                         entry(0x300, kType, "cone", icfgPayload("prop", "render 0x41\r\n"))};
        return draft;
    };
    // A first build at base 0 only learns where the ground entry lands; the second build writes
    // the tree for that offset.
    RpakDraft probe = build(0);
    const auto probeBytes = writeRpak(probe);
    const auto parsed = parseRpak(probeBytes);
    ASSERT_TRUE(parsed);
    fixture.pack("maps/packed.rpk") = build(parsed->entries[0].offset);
    ScxDraftGroup empty;
    empty.name = "material";
    empty.textureIndex = 0;
    // The mesh file has one empty group, enough for the render to load.
    fixture.file("maps/packed/a.scy", writeScxV3(std::span(&empty, 1)));
    RecordingSink sink;
    const auto load = fixture.load("maps/packed.rpk", &sink);
    ASSERT_TRUE(load) << load.error().message();
    ASSERT_TRUE(load->sources[0].packedGround) << ::testing::PrintToString(load->warnings);
    EXPECT_EQ(load->total, 1u);
    EXPECT_EQ(load->loaded, 1u);
    EXPECT_EQ(load->triangles, 2u);
    EXPECT_EQ(sink.terrainMeshes, 1u);
    // The single placement from the packed tree loads as one object.
    EXPECT_EQ(load->objects, 1u);
}

TEST(MapLoad, AMillionPlacementsOfOneTypeStayBounded) {
    MapFixture fixture;
    fixture.pack("maps/many.rpk").entries = {
        textEntry(0x20, kMesh, "cone mesh", "sourcefile maps/many/cone.scx"),
        textEntry(0x200, kRender, "cone", "mesh 0x20"),
        entry(0x300, kType, "cone", icfgPayload("prop", "render 0x200\r\n")),
    };
    std::string rdb;
    rdb.reserve(1'000'000 * 90);
    // A million placements of one type on a 1000-wide grid, enough to exceed the per-type cap.
    for (std::uint32_t i = 1; i <= 1'000'000; ++i) {
        appendPlacementBlocks(rdb, MapPlacement{i, "", 0x300, std::nullopt, Pose{{double(i % 1000), 0, double(i / 1000)}, {}}});
    }
    fixture.text("maps/many.rdb", rdb);
    rdb = {};
    const auto load = fixture.load("maps/many.rpk", nullptr);
    ASSERT_TRUE(load) << load.error().message();
    // Only the capped count is kept, all in the one cone group, and the cap warning is the last
    // warning.
    EXPECT_EQ(load->objects, kMaxPlacementsPerType);
    ASSERT_EQ(load->groups.size(), 1u);
    EXPECT_EQ(load->groups[0].placements.size(), kMaxPlacementsPerType);
    EXPECT_EQ(load->warnings.back(),
              std::format("Object type 0x300: 1000000 placements, only the first {} are kept", kMaxPlacementsPerType));
}

}  // namespace
}  // namespace velk::world
