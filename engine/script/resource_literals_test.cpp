/*
 * Tests ResourceLiterals against an in-memory game folder: GameFolder writes packs with given
 * dependency lists, builds a store catalogue over them and serves the store's reads from its map
 * during prepare. The cases cover resolution through registered and default context packs,
 * unlisted slot assignment and exhaustion, ambiguous handles, resolving before the context pack
 * was read, and turning literal pack names into paths. Because unlisted slots are handed out in
 * the order packs first need one, the expected handles depend on the order the cases run in.
 */
#include "engine/script/resource_literals.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/data/rpak_writer.h"

namespace velk::script {
namespace {

// 28672 * 65536 is 0x70000000, the handle of id 0 in the first unlisted slot, which fits an int32.
constexpr std::int32_t kUnlisted = ResourceLiterals::kFirstUnlistedSlot * 65536;

// Packs by path (the other files only need to exist) and a store over them.
struct GameFolder {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::unique_ptr<ResourceStore> store;

    void pack(const std::string& path, std::vector<RpakDependency> dependencies) {
        // Only the dependency list is written; the pack's second part stays empty.
        files[path] = writeRpak({std::move(dependencies), {}});
    }
    ResourceStore& open() {
        std::vector<CatalogueRecord> records;
        // The catalogue only lists paths and sizes; the bytes come from the reader when the store
        // asks for them.
        for (const auto& [path, bytes] : files) records.push_back({path, bytes.size()});
        store = std::make_unique<ResourceStore>(GameCatalogue(std::move(records)));
        return *store;
    }
    Result<void> prepare(ResourceLiterals& literals, std::string_view source) {
        return completeLookup<void>(
            *store, [this](const std::string& path) -> Result<std::vector<std::uint8_t>> { return files.at(path); },
            [&] { return literals.prepare(source); });
    }
};

GameFolder standardFolder() {
    GameFolder folder;
    // Dependency paths use mixed spellings (backslashes, dots, with and without extension), which
    // the resolver has to match against normalised literal paths.
    folder.pack("Frontend.rpk", {{0x00020000, "cars\\racers\\common", 0}, {0x00030000, "sounds.menu", 0}});
    // This pack's slot 2 is misc/tunes while Frontend's slot 2 is cars/racers/common; the
    // ambiguity test relies on that clash.
    folder.pack("cars/racers/Rovuda.rpk", {{0x00050000, "cars/racers/common.rpk", 0}, {0x00020000, "misc\\tunes", 0}});
    folder.pack("cars/racers/common.rpk", {});
    folder.pack("sounds/menu.rpk", {});
    folder.pack("misc/extra.rpk", {});
    folder.pack("misc/other.rpk", {});
    folder.pack("misc/tunes.rpk", {});
    return folder;
}

std::optional<double> resolved(ResourceLiterals& literals, std::string_view pack, double id, std::string_view source) {
    const auto handle = literals.resolve(pack, id, source);
    // An error fails the test and then counts as no handle.
    EXPECT_TRUE(handle.has_value()) << handle.error().message();
    return handle ? *handle : std::nullopt;
}

TEST(ResourceLiterals, TurnsLiteralsIntoHandlesThroughTheContextPack) {
    GameFolder folder = standardFolder();
    ResourceStore& store = folder.open();
    ResourceLiterals literals(store);
    constexpr std::string_view kMenu = "sl/scripts/game/src/Menu.java";
    constexpr std::string_view kTurbo = "Cars/Racers/Rovuda/Scripts/Src/Turbo.java";
    literals.registerContextPack(kTurbo, "cars.racers.Rovuda");
    ASSERT_TRUE(folder.prepare(literals, kMenu).has_value());
    ASSERT_TRUE(folder.prepare(literals, kTurbo).has_value());

    struct Case {
        const char* what;
        std::string_view source;
        std::string_view pack;
        double id;
        std::optional<double> handle;
    };
    // In order: unlisted slots are handed out as packs first need one.
    const std::vector<Case> cases = {
        {"a dependency of the game's front-end pack", kMenu, "cars.racers.common", 0x11, 0x00020011},
        {"the pack name may carry its extension, in any case", kMenu, "cars.racers.Common.RPK", 0x12, 0x00020012},
        {"a dependency written with dots", kMenu, "sounds.menu", 7, 0x00030007},
        {"a registered context pack", kTurbo, "cars.racers.common", 0x11, 0x00050011},
        {"an existing pack nobody lists gets the first unlisted slot", kMenu, "misc.extra", 5, kUnlisted + 5},
        {"and keeps it", kTurbo, "misc.extra", 6, kUnlisted + 6},
        {"the next pack the next slot", kMenu, "misc.other", 0xFFFF, kUnlisted + 65536 + 0xFFFF},
        {"a source without a context pack", "mods/Tool.java", "cars.racers.common", 3, kUnlisted + 2 * 65536 + 3},
        {"an unlisted id beyond 16 bits has no handle", kMenu, "misc.extra", 0x10000, std::nullopt},
        {"nor does a pack that does not exist", kMenu, "misc.missing", 1, std::nullopt},
        {"nor a fractional id", kMenu, "misc.extra", 1.5, std::nullopt},
    };
    // Example: misc.other is the second pack needing an unlisted slot, so it gets 28673 and id
    // 0xFFFF gives kUnlisted + 65536 + 0xFFFF.
    for (const Case& c : cases) {
        EXPECT_EQ(resolved(literals, c.pack, c.id, c.source), c.handle) << c.what;
    }

    // resourceOf gives the normalised pack path with the literal's id.
    EXPECT_EQ(literals.resourceOf(0x00020011), (ResourceLocation{"cars/racers/common.rpk", 0x11}));
    EXPECT_EQ(literals.resourceOf(kUnlisted + 6), (ResourceLocation{"misc/extra.rpk", 6}));
    // A handle never handed out stands for nothing.
    EXPECT_EQ(literals.resourceOf(0x00040001), std::nullopt);
}

TEST(ResourceLiterals, AHandleOfTwoResourcesIsAmbiguous) {
    GameFolder folder = standardFolder();
    ResourceLiterals literals(folder.open());
    constexpr std::string_view kMenu = "sl/scripts/game/src/Menu.java";
    constexpr std::string_view kTurbo = "cars/racers/rovuda/scripts/src/Turbo.java";
    literals.registerContextPack(kTurbo, "cars/racers/rovuda.rpk");
    ASSERT_TRUE(folder.prepare(literals, kMenu).has_value());
    ASSERT_TRUE(folder.prepare(literals, kTurbo).has_value());

    // The same resource twice is one claim.
    EXPECT_EQ(resolved(literals, "cars.racers.common", 0x11, kMenu), 0x00020011);
    EXPECT_EQ(resolved(literals, "cars.racers.common", 0x11, kMenu), 0x00020011);
    // The two equal claims above left the handle unambiguous.
    EXPECT_FALSE(literals.isAmbiguous(0x00020011));
    // Slot 2 of the car's pack is another pack: the same handle, another resource.
    EXPECT_EQ(resolved(literals, "misc.tunes", 0x11, kTurbo), 0x00020011);
    // misc.tunes through the car's slot 2 hits the handle already claimed for cars/racers/common.
    EXPECT_TRUE(literals.isAmbiguous(0x00020011));
    EXPECT_EQ(literals.resourceOf(0x00020011), std::nullopt);
    // Ambiguity is per handle; an unclaimed neighbour is not ambiguous.
    EXPECT_FALSE(literals.isAmbiguous(0x00020012));
}

TEST(ResourceLiterals, ReadsTheContextPackBeforeResolving) {
    GameFolder folder = standardFolder();
    ResourceStore& store = folder.open();
    ResourceLiterals literals(store);
    constexpr std::string_view kMenu = "sl/scripts/game/src/Menu.java";

    // Unprepared, a literal of the context gets no handle rather than a wrong one.
    EXPECT_EQ(resolved(literals, "cars.racers.common", 0x11, kMenu), std::nullopt);
    const auto waiting = literals.prepare(kMenu);
    ASSERT_FALSE(waiting.has_value());
    EXPECT_EQ(waiting.error().pendingPath(), "frontend.rpk");
    // Supplying the awaited bytes settles the pack, so the next prepare succeeds.
    store.providePack("frontend.rpk", folder.files.at("Frontend.rpk"));
    EXPECT_TRUE(literals.prepare(kMenu).has_value());
    EXPECT_EQ(resolved(literals, "cars.racers.common", 0x11, kMenu), 0x00020011);

    // A context pack the game lacks lists nothing; literals still find their packs.
    EXPECT_EQ(literals.contextPack("Parts/Scripts/Engine.java"), std::optional<std::string>("parts.rpk"));
    EXPECT_TRUE(literals.prepare("parts/scripts/Engine.java").has_value());
    // parts.rpk is missing from this folder, yet prepare succeeds; misc.extra gets the first
    // unlisted slot because no pack has needed one in this test yet.
    EXPECT_EQ(resolved(literals, "misc.extra", 2, "parts/scripts/Engine.java"), kUnlisted + 2);
    EXPECT_EQ(literals.contextPack("mods/Tool.java"), std::nullopt);
    // A source without a context pack has nothing to read, so prepare succeeds.
    EXPECT_TRUE(literals.prepare("mods/Tool.java").has_value());
}

TEST(ResourceLiterals, UnlistedSlotsRunOut) {
    GameFolder folder;
    // 32767 - 28672 + 1 is 4096 slots; the loop below creates 4097 packs, one more than there are
    // slots.
    constexpr std::uint32_t kSlots = ResourceLiterals::kLastUnlistedSlot - ResourceLiterals::kFirstUnlistedSlot + 1;
    for (std::uint32_t i = 0; i <= kSlots; ++i) folder.files["p/" + std::to_string(i) + ".rpk"] = {};
    ResourceLiterals literals(folder.open());
    for (std::uint32_t i = 0; i < kSlots; ++i) {
        const auto handle = literals.resolve("p." + std::to_string(i), 1, "mods/Tool.java");
        ASSERT_TRUE(handle && *handle) << i;
        // Slots are handed out upwards: pack i gets slot 28672 + i.
        ASSERT_EQ(**handle, (ResourceLiterals::kFirstUnlistedSlot + i) * 65536.0 + 1) << i;
    }
    const auto exhausted = literals.resolve("p." + std::to_string(kSlots), 1, "mods/Tool.java");
    ASSERT_FALSE(exhausted.has_value());
    // The pack one past the range fails with the exhaustion message.
    EXPECT_EQ(exhausted.error().message(), "Unlisted resource slot range exhausted");
    // Packs that have a slot keep resolving.
    EXPECT_EQ(resolved(literals, "p.0", 9, "mods/Tool.java"), kUnlisted + 9);
}

TEST(ResourceLiterals, LiteralPackNamesBecomePackPaths) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"frontend", "frontend.rpk"},
        {"frontend.rpk", "frontend.rpk"},
        {"Cars.Racers.Rovuda", "cars/racers/rovuda.rpk"},
        {"cars.racers.rovuda.Rpk", "cars/racers/rovuda.rpk"},
    };
    // The cases cover a missing extension, an upper-case extension and dotted names in mixed case.
    for (const auto& [pack, path] : cases) EXPECT_EQ(literalPackPath(pack), path) << pack;
}

}  // namespace
}  // namespace velk::script
