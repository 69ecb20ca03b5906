// The forged maps load through the engine's map loader: the test track's
// asphalt lies under the start line and its kerbs carry another surface
// texture; the city has its 20,000 placements over 40 object types, movable
// props, day and night lamps and traffic fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/data/game_path.h"
#include "engine/formats/scx_reader.h"
#include "engine/world/map_load.h"
#include "tools/forge/demo/demo_game.h"

namespace velk::forge {
namespace {

// Holds forged files in memory and serves them to the engine's map loader as if they were the
// game's data. The catalogue gets one record per forged file, with its path and byte size.
struct ForgedGame {
    // Keyed by the forged path. The reader in load looks paths up here exactly, so a path the
    // loader asks for must match a forged path character for character.
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::unique_ptr<ResourceStore> store;
    // Declared after store so that it is built from store's catalogue and destroyed before it.
    std::unique_ptr<world::MapFiles> mapFiles;

    explicit ForgedGame(std::vector<ForgedFile> forged) {
        std::vector<CatalogueRecord> records;
        // The size is recorded before the bytes are moved out of the ForgedFile, so the argument
        // is left with empty byte vectors. A duplicate path adds a second catalogue record, while
        // files keeps only the last bytes.
        for (ForgedFile& file : forged) {
            records.push_back({file.path, file.bytes.size()});
            files[file.path] = std::move(file.bytes);
        }
        store = std::make_unique<ResourceStore>(GameCatalogue(std::move(records)));
        mapFiles = std::make_unique<world::MapFiles>(store->catalogue());
    }
    Result<world::MapLoad> load(std::string_view pack) {
        // The reader captures this, so the ForgedGame must outlive the load call. A path not in
        // files becomes a failed Result whose message is "Asset missing: " followed by the path.
        const world::MapFileReader read = [this](const std::string& path) -> Result<std::vector<std::uint8_t>> {
            const auto found = files.find(path);
            if (found == files.end()) return fail("Asset missing: " + path);
            return found->second;
        };
        return world::loadMapReading(*store, *mapFiles, read, pack, {}, nullptr);
    }
};

// Whether a triangle of the mesh lies under (x, z), and its height there.
std::optional<double> heightUnder(const ScxMesh& mesh, double x, double z) {
    // Walks the index list three at a time. One or two trailing indices that don't make a full
    // triangle are ignored.
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        std::array<std::array<double, 3>, 3> p;
        for (int k = 0; k < 3; ++k) {
            // Each index names a vertex whose x, y and z sit side by side in positions, hence the
            // times three. The 0.01 turns the writer's centimetres back into metres.
            const std::size_t v = mesh.indices[t + static_cast<std::size_t>(k)] * 3;
            p[static_cast<std::size_t>(k)] = {mesh.positions[v] * 0.01, mesh.positions[v + 1] * 0.01, mesh.positions[v + 2] * 0.01};
        }
        // d is twice the signed area of the triangle projected onto the x-z plane. Vertical faces,
        // such as walls and the sides of boxes, project to a line, give zero and are skipped.
        const double d = (p[1][2] - p[2][2]) * (p[0][0] - p[2][0]) + (p[2][0] - p[1][0]) * (p[0][2] - p[2][2]);
        if (d == 0) continue;
        // a, b and c are the barycentric weights of (x, z). All three non-negative means the point
        // is inside the triangle or on an edge, and the height interpolates the corners' y. The
        // first matching triangle wins, so on a shared edge the earlier triangle answers.
        const double a = ((p[1][2] - p[2][2]) * (x - p[2][0]) + (p[2][0] - p[1][0]) * (z - p[2][2])) / d;
        const double b = ((p[2][2] - p[0][2]) * (x - p[2][0]) + (p[0][0] - p[2][0]) * (z - p[2][2])) / d;
        const double c = 1 - a - b;
        if (a >= 0 && b >= 0 && c >= 0) return a * p[0][1] + b * p[1][1] + c * p[2][1];
    }
    return std::nullopt;
}

TEST(DemoMaps, TestTrackRoadPassesUnderTheStartLine) {
    ForgedGame game(demoTestTrack());
    const auto load = game.load("maps/test_track.rpk");
    ASSERT_TRUE(load) << load.error().message();
    EXPECT_EQ(load->loaded, 5u);
    EXPECT_EQ(load->total, 5u);
    // The streamed message is evaluated only when the expectation fails, so front() is read only
    // when there is at least one warning.
    EXPECT_TRUE(load->warnings.empty()) << load->warnings.front();
    const auto road = parseScx(game.files.at("maps/test_track/road.scx"));
    ASSERT_TRUE(road);
    const ScxMesh& asphalt = road->meshes.at(0);
    EXPECT_TRUE(asphalt.lightmapIndex && asphalt.uv2 && asphalt.colors);
    // The start line is where centreLine puts t = -π/2: x 0 and z = kCentreZ - kHalfWidth =
    // -1461.785. The road strip is built at height 0 there.
    const auto height = heightUnder(asphalt, 0, -1461.785);
    ASSERT_TRUE(height);
    EXPECT_NEAR(*height, 0.0, 1e-6);
    // The bridge deck stands 6 m over the bottom straight at x 120.
    const auto bridge = parseScx(game.files.at("maps/test_track/bridge.scx"));
    ASSERT_TRUE(bridge);
    // At x 120 the centre line runs at about z -1459.74, since cos t is 0.36 there. This point is
    // therefore on the asphalt as well as under the deck.
    EXPECT_TRUE(heightUnder(asphalt, 120, -1459.7));
    // Of the deck box's faces, only the top (y 6) and the bottom (y 5.5) are horizontal. box emits
    // the top first, so heightUnder returns 6. value_or(-1) turns a miss into a failed comparison.
    EXPECT_NEAR(heightUnder(bridge->meshes.at(0), 120, -1459.7).value_or(-1), 6.0, 1e-4);
    // Kerbs and grass name textures of other surface kinds than the road's.
    const auto& meshes = load->meshSources;
    // Render entry 0x101 is the kerbs entry in trackPack. Its only texture, 0x21, has the
    // sourcefile kerb_gravel.dds.
    const auto kerbs = std::find_if(meshes.begin(), meshes.end(), [](const auto& m) { return m.renderId == 0x101; });
    ASSERT_NE(kerbs, meshes.end());
    EXPECT_EQ(kerbs->textures, std::vector<std::string>{"maps/test_track/textures/kerb_gravel.dds"});
}

TEST(DemoMaps, CityHasTwentyThousandPlacementsOverFortyTypes) {
    ForgedGame game(demoCity());
    const auto load = game.load("maps/demo_city.rpk");
    ASSERT_TRUE(load) << load.error().message();
    EXPECT_TRUE(load->warnings.empty()) << load->warnings.front();
    EXPECT_EQ(load->objects, 20000u);
    EXPECT_EQ(load->types.size(), 40u);
    EXPECT_EQ(load->loaded, 16u);
    std::set<world::ObjectCategory> categories;
    std::size_t movable = 0, day = 0, night = 0, buildings = 0;
    // Each group adds its whole placement count to every tally it matches, so one group can count
    // towards movable, a daypart and buildings at once.
    for (const world::MapObjectGroup& group : load->groups) {
        categories.insert(group.category);
        movable += group.mobility == world::Mobility::Movable ? group.placements.size() : 0;
        day += group.daypart == world::Daypart::Day ? group.placements.size() : 0;
        night += group.daypart == world::Daypart::Night ? group.placements.size() : 0;
        buildings += group.alias.starts_with("krthaz") ? group.placements.size() : 0;
    }
    EXPECT_EQ(categories.size(), 5u);
    EXPECT_EQ(movable, 2800u);  // 4 cones and 3 bins a block
    EXPECT_EQ(day, 3200u);
    EXPECT_EQ(night, 3200u);
    EXPECT_EQ(buildings, 1600u);
    EXPECT_EQ(load->props.size(), 2800u);
    EXPECT_EQ(load->fixtures.size(), 800u);
}

}  // namespace
}  // namespace velk::forge
