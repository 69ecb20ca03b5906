/*
 * Checks the resource store against an in-memory game folder. GameFolder builds packs with
 * writeRpak and gives the store a catalogue of every path with its byte size. It then completes
 * lookups through completeLookup, serving each requested read from its map and counting it. Some
 * tests instead drive the pending cycle by hand with providePack and failPack. Together they cover
 * dependency slots, read caching, model resolution through render and mesh entries, overrides,
 * texture search for a mesh and the runtime texture pack.
 */
#include "engine/data/resource_store.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/data/rpak_writer.h"

namespace velk {
namespace {

// A game folder in memory: files by their on-disk path, and a count of reads.
struct GameFolder {
    // Keys are the paths exactly as tests add them; reads counts every read the lookup asks for,
    // so tests can assert that a pack is read only once.
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::map<std::string, int> reads;

    void pack(const std::string& path, RpakDraft draft) { files[path] = writeRpak(draft); }
    // Placeholder bytes: the content is never parsed, the path only has to exist in the catalogue.
    void file(const std::string& path) { files[path] = {1, 2, 3}; }

    // The catalogue holds only paths and sizes, taken when this is called, so files must be added
    // before the store is made.
    ResourceStore store() const {
        std::vector<CatalogueRecord> records;
        for (const auto& [path, bytes] : files) records.push_back({path, bytes.size()});
        return ResourceStore(GameCatalogue(std::move(records)));
    }

    template <typename T>
    Result<T> run(ResourceStore& store, const std::function<Result<T>()>& lookup) {
        // The reader counts a request before it looks the path up, so even a read that fails is
        // counted; a path absent from the map fails with a file-system style message.
        return completeLookup<T>(
            store,
            [this](const std::string& path) -> Result<std::vector<std::uint8_t>> {
                ++reads[path];
                const auto found = files.find(path);
                if (found == files.end()) return fail(path + ": No such file or directory");
                return found->second;
            },
            lookup);
    }
};

RpakDraftEntry entry(std::uint32_t id, std::uint8_t type, std::string_view properties, std::uint32_t superId = 0) {
    // Alias "e<id>", compatibility 0 and no transform; properties become a windows-1252 payload,
    // and superId defaults to 0.
    return {superId, id, type, 0, "e" + std::to_string(id), std::nullopt, propertyPayload(properties)};
}

TEST(ResourceStore, FollowsDependencySlotsOneHop) {
    GameFolder folder;
    // Dependency id 0x00020000 puts common in slot 2, so "mesh 0x20011" means slot 0x20011 >> 16 =
    // 2, id 0x20011 & 0xFFFF = 0x11.
    folder.pack("cars/racers/Car.rpk", {{{0x00020000, "cars\\racers\\common", 0}}, {entry(1, 14, "mesh 0x20011")}});
    folder.pack("cars/racers/common.rpk", {{}, {entry(0x11, 14, "sourcefile body.scx")}});
    auto store = folder.store();

    // The dotted, lower-case name still finds Car.rpk, and the location keeps the dependency path
    // as the pack wrote it, with backslashes.
    const auto location = folder.run<ResourceLocation>(store, [&] { return store.resourceLocation("cars.racers.car", 0x20011); });
    ASSERT_TRUE(location.has_value()) << location.error().message();
    EXPECT_EQ(location->packPath, "cars\\racers\\common");
    EXPECT_EQ(location->id, 0x11u);

    const auto resolved = folder.run<ResolvedResource>(store, [&] { return store.resource("cars/racers/car.rpk", 0x20011); });
    ASSERT_TRUE(resolved.has_value()) << resolved.error().message();
    EXPECT_EQ(resolved->entry->typeId, 0x11u);

    // No dependency has slot 3; the error names the pack in its normalized form, lower case with
    // ".rpk".
    const auto missingSlot = folder.run<ResourceLocation>(store, [&] { return store.resourceLocation("cars/racers/Car", 0x30001); });
    EXPECT_EQ(missingSlot.error().message(), "Resource dependency slot 3 missing in cars/racers/car.rpk");
    // Slot 2 exists but common has no id 0x99, and this error uses the dependency path as written.
    const auto missingEntry = folder.run<ResolvedResource>(store, [&] { return store.resource("cars/racers/Car", 0x20099); });
    EXPECT_EQ(missingEntry.error().message(), "Resource 0x99 missing in cars\\racers\\common");
}

TEST(ResourceStore, ReadsEachPackOnceAndKeepsFailures) {
    GameFolder folder;
    // Both entries have id 1, so only the first is ever returned.
    folder.pack("a.rpk", {{}, {entry(1, 7, "sourcefile x.png"), entry(1, 7, "sourcefile second.png")}});
    // Magic followed by the little-endian version bytes 01 02 00 00, that is 0x201, so the parse
    // fails on the version.
    folder.files["broken.rpk"] = {'R', 'P', 'A', 'K', 1, 2, 0, 0};
    auto store = folder.store();

    // Three rounds, yet each pack is read once: a parsed pack and a failed one are both kept and
    // served again.
    for (int i = 0; i < 3; ++i) {
        const auto source = folder.run<std::optional<std::string>>(store, [&] { return store.textureSource("A", 1); });
        EXPECT_EQ(source.value(), "x.png");  // the first entry with an id wins
        const auto broken = folder.run<const RpakFile*>(store, [&] { return store.pack("broken"); });
        EXPECT_EQ(broken.error().message(), "Unsupported RPAK version 0x201");
    }
    EXPECT_EQ(folder.reads["a.rpk"], 1);
    EXPECT_EQ(folder.reads["broken.rpk"], 1);

    // The path is not in the catalogue, so the store fails without asking for a read.
    const auto absent = folder.run<const RpakFile*>(store, [&] { return store.pack("nothing/here"); });
    EXPECT_EQ(absent.error().message(), "Asset missing: nothing/here.rpk");
    EXPECT_EQ(folder.reads.count("nothing/here.rpk"), 0u);
}

TEST(ResourceStore, ALookupWaitsForItsPackUntilItIsProvided) {
    GameFolder folder;
    folder.pack("p.rpk", {{}, {entry(1, 7, "sourcefile x.png")}});
    auto store = folder.store();
    // Without completeLookup the first call cannot finish; it returns a pending error naming the
    // pack to read.
    auto first = store.textureSource("p", 1);
    ASSERT_FALSE(first.has_value());
    EXPECT_TRUE(first.error().isPending());
    EXPECT_EQ(first.error().pendingPath(), "p.rpk");
    // A second request for the same pack waits on the same read.
    const auto second = store.pack("P.RPK");
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().pendingPath(), "p.rpk");
    // Handing over the bytes settles the pending read, and the same lookup now succeeds.
    store.providePack("p.rpk", folder.files["p.rpk"]);
    EXPECT_EQ(store.textureSource("p", 1).value(), "x.png");

    // A pack that is already settled ignores a later failure.
    store.failPack("p.rpk", "too late");  // a settled pack stays as it is
    EXPECT_TRUE(store.pack("p").has_value());
}

TEST(ResourceStore, AModelNamesEveryPackItCanReachAtOnce) {
    GameFolder folder;
    folder.file("cars/body.scx");
    // Slots 1, 2 and 3 hold paint, tyres and mesh; the render names its mesh in slot 3 and
    // textures in slots 1 and 2.
    folder.pack("cars/car.rpk", {{{0x00010000, "cars/paint", 0}, {0x00020000, "cars/tyres", 0}, {0x00030000, "cars/mesh", 0}},
                                 {entry(1, 14, "mesh 0x30005\ntexture 0x10001\ntexture 0x20002\ntexture 0x10003")}});
    folder.pack("cars/paint.rpk", {{}, {entry(1, 7, "sourcefile paint.png"), entry(3, 7, "sourcefile decal.png")}});
    folder.pack("cars/tyres.rpk", {{}, {entry(2, 7, "sourcefile tyre.png")}});
    folder.pack("cars/mesh.rpk", {{}, {entry(5, 14, "sourcefile cars/body.scx")}});
    auto store = folder.store();

    // 1. Only the model's own pack can be named before it is read.
    const auto first = store.modelForResource("cars/car", 1);
    ASSERT_FALSE(first.has_value());
    // The dependency table is unknown until the model's own pack is read, so only that pack can be
    // asked for.
    EXPECT_EQ(first.error().pendingPaths(), std::vector<std::string>{"cars/car.rpk"});
    store.providePack("cars/car.rpk", folder.files["cars/car.rpk"]);
    // 2. Then the texture packs and the mesh's pack together, each once.
    const auto waiting = store.modelForResource("cars/car", 1);
    ASSERT_FALSE(waiting.has_value());
    // The message names the first pending pack, while pendingPaths lists all three; paint appears
    // once although two textures point into it.
    EXPECT_EQ(waiting.error().message(), "Resource pack not read yet: cars/paint.rpk");
    EXPECT_EQ(waiting.error().pendingPaths(),
              (std::vector<std::string>{"cars/paint.rpk", "cars/tyres.rpk", "cars/mesh.rpk"}));
    // 3. With one of them still missing the model still waits, for that one alone.
    for (const char* path : {"cars/paint.rpk", "cars/mesh.rpk"}) store.providePack(path, folder.files[path]);
    const auto last = store.modelForResource("cars/car", 1);
    ASSERT_FALSE(last.has_value());
    EXPECT_EQ(last.error().pendingPaths(), std::vector<std::string>{"cars/tyres.rpk"});
    store.providePack("cars/tyres.rpk", folder.files["cars/tyres.rpk"]);
    const auto model = store.modelForResource("cars/car", 1);
    ASSERT_TRUE(model.has_value()) << model.error().message();
    EXPECT_EQ(model->path, "cars/body.scx");
    // Textures follow property order: 0x10001 is paint.png, 0x20002 is tyre.png and 0x10003 is
    // decal.png.
    EXPECT_EQ(model->textures, (std::vector<std::string>{"paint.png", "tyre.png", "decal.png"}));
}

TEST(ResourceStore, ModelFollowsRendersToTheirMeshAndTextures) {
    GameFolder folder;
    folder.file("cars/body.scx");
    folder.file("cars/wheel.scy");
    // Entry 1 renders entry 2, which meshes entry 3 (body.scy); entry 5 meshes itself, entry 6 has
    // no link, and entry 7 meshes entry 4 (wheel.scy).
    folder.pack("cars/car.rpk",
                {{{0x00010000, "cars/common", 0}},
                 {
                     entry(1, 14, "render 0x2\ntexture 0x10\ntexture 12\ntexture 0x77\ntexture 0x10011"),
                     entry(2, 14, "mesh 0x3\ntexture 0x11"),
                     entry(3, 14, "sourcefile cars/body.scy"),
                     entry(4, 14, "sourcefile cars/wheel.scy"),
                     entry(5, 14, "mesh 0x5"),
                     entry(6, 14, "name nothing"),
                     entry(7, 14, "mesh 0x4"),
                     entry(0x10, 7, "sourcefile cars/paint.png"),
                     entry(0x11, 7, "sourcefile cars/tyre.png"),
                 }});
    // Slot 1, so texture 0x10011 resolves here to common.png.
    folder.pack("cars/common.rpk", {{}, {entry(0x11, 7, "sourcefile cars/common.png")}});
    auto store = folder.store();
    const auto model = [&](std::uint32_t id) {
        return folder.run<ModelSource>(store, [&] { return store.modelForResource("cars/car", id); });
    };

    // Unresolvable textures ("12" is no reference, 0x77 is missing) are "".
    const auto car = model(1);
    ASSERT_TRUE(car.has_value()) << car.error().message();
    // Only body.scx exists in the folder, so the ".scy" source is answered with the ".scx" file.
    EXPECT_EQ(car->path, "cars/body.scx");  // ".scy" stands for the ".scx" that exists
    EXPECT_EQ(car->textures, (std::vector<std::string>{"cars/paint.png", "", "", "cars/common.png"}));

    // 0x11 has slot 0, so it is the car pack's own tyre.png and not common.png; the mesh's texture
    // list is not used.
    EXPECT_EQ(model(2)->textures, std::vector<std::string>{"cars/tyre.png"});  // its own, not the mesh's
    EXPECT_EQ(model(7)->path, "cars/wheel.scy");  // no ".scx" beside it
    EXPECT_TRUE(model(7)->textures.empty());
    // Entry 5 points at itself through "mesh 0x5", and the walk stops with a cycle error.
    EXPECT_EQ(model(5).error().message(), "Resource cycle: cars/car.rpk:5");
    EXPECT_EQ(model(6).error().message(),
              "Resource cars/car.rpk:6 has no external SCX/render/mesh; embedded map chunks need a separate decoder");
}

TEST(ResourceStore, OverridesReplaceTexturesAndTheLinkedMesh) {
    GameFolder folder;
    folder.file("a.scx");
    folder.file("b.scx");
    folder.pack("p.rpk", {{},
                          {entry(1, 14, "mesh 0x2\ntexture 0x10"), entry(2, 14, "sourcefile a.scx"),
                           entry(3, 14, "sourcefile b.scx"), entry(0x10, 7, "sourcefile red.png")}});
    folder.pack("skins.rpk", {{}, {entry(0x20, 7, "sourcefile blue.png")}});
    auto store = folder.store();

    // 0x10 becomes 0x20 and is looked up in skins, giving blue.png; 0x2 becomes 0x3, so the mesh
    // source is b.scx.
    ResourceOverride override;
    override.replacements = {{0x10, 0x20}, {0x2, 0x3}};
    override.replacementPacks[0x10] = "skins";
    const auto model = folder.run<ModelSource>(store, [&] { return store.modelForResource("p", 1, &override); });
    ASSERT_TRUE(model.has_value()) << model.error().message();
    EXPECT_EQ(model->path, "b.scx");
    EXPECT_EQ(model->textures, std::vector<std::string>{"blue.png"});

    // A rule for another pack does not apply.
    ResourceOverride elsewhere;
    elsewhere.replacements = {{0x2, 0x3}};
    // sourcePacks limits the rule for 0x2 to pack "other", so it does not match "p".
    elsewhere.sourcePacks[0x2] = "other";
    EXPECT_EQ(ResourceStore::resourceOverride("p", 2, &elsewhere).value(), std::nullopt);
    EXPECT_EQ(ResourceStore::resourceOverride("p", 2, nullptr).value(), std::nullopt);
    // The pack name comes back as given, "P.rpk", not normalized; only the id changes, from 2 to
    // 3.
    EXPECT_EQ(ResourceStore::resourceOverride("P.rpk", 0x2, &override).value(), (ResourceLocation{"P.rpk", 3}));
}

TEST(ResourceStore, TexturesForAMeshComeFromTheNearestPackThatUsesIt) {
    GameFolder folder;
    // The mesh is used by other.rpk through a ".scy" name and by x.rpk with different case; x.rpk
    // entry 6 has no textures, while entry 7 has near.png.
    folder.file("cars/racers/x/body.scx");
    folder.pack("cars/other.rpk", {{}, {entry(1, 14, "mesh 0x2\ntexture 0x3"), entry(2, 14, "sourcefile cars/racers/x/body.scy"),
                                         entry(3, 7, "sourcefile far.png")}});
    folder.pack("cars/racers/x.rpk", {{}, {entry(5, 14, "sourcefile cars/racers/x/BODY.scx"), entry(6, 14, "mesh 0x5"),
                                           entry(7, 14, "mesh 0x5\ntexture 0x8"), entry(8, 7, "sourcefile near.png")}});
    folder.pack("cars/racers/broken.rpk", {});
    // A single zero byte does not parse, yet the search below still succeeds.
    folder.files["cars/racers/broken.rpk"] = {0};
    folder.pack("maps/m.rpk", {{}, {entry(1, 14, "sourcefile cars/racers/x/body.scx")}});
    auto store = folder.store();

    using Answer = std::optional<std::vector<std::string>>;
    // The match ignores case, and the answer is near.png from cars/racers/x.rpk rather than
    // far.png from cars/other.rpk.
    const auto textures = folder.run<Answer>(store, [&] { return store.texturesForModelSource("Cars/Racers/X/Body.SCX"); });
    ASSERT_TRUE(textures.has_value()) << textures.error().message();
    EXPECT_EQ(*textures, Answer(std::vector<std::string>{"near.png"}));

    const auto none = folder.run<Answer>(store, [&] { return store.texturesForModelSource("cars/unknown.scx"); });
    // An unknown source yields an empty answer, not an error.
    EXPECT_EQ(none.value(), std::nullopt);
    // maps/m.rpk names the same source, but it lies under "maps" rather than "cars", so it is
    // never read.
    EXPECT_EQ(folder.reads.count("maps/m.rpk"), 0u);  // another top folder
}

TEST(ResourceStore, RuntimeTexturesRegisterOnceAndLookUpLikeAnyPack) {
    GameFolder folder;
    folder.file("Paint/Red.PNG");
    for (int i = 0; i < 3; ++i) folder.file("t/" + std::to_string(i) + ".png");
    auto store = folder.store();

    // The file is "Paint/Red.PNG"; a backslash, lower-case request still matches it and gets the
    // first id, 1.
    const auto red = store.registerTexture("paint\\red.png");
    ASSERT_TRUE(red.has_value());
    EXPECT_EQ(*red, (ResourceLocation{"__runtime/textures.rpk", 1}));
    // Registering the same file again in another case returns the same location and uses no new
    // id.
    EXPECT_EQ(store.registerTexture("PAINT/RED.png").value(), *red);
    EXPECT_EQ(store.registerTexture("t/0.png")->id, 2u);
    EXPECT_EQ(store.registerTexture("missing.png").error().message(), "Texture asset missing: missing.png");

    // The source is kept in normalized form; id 3 was never handed out, since only 1 and 2 were.
    EXPECT_EQ(store.runtimeTextureSource(1), "paint/red.png");
    EXPECT_EQ(store.runtimeTextureSource(3), std::nullopt);
    EXPECT_EQ(store.textureSource("__runtime/textures.rpk", 2).value(), "t/0.png");
    // The legacy pack answers with no source rather than an error.
    EXPECT_EQ(store.textureSource("__runtime/legacy-textures.rpk", 1).value(), std::nullopt);
    const auto resolved = store.resource("__runtime/textures.rpk", 1);
    ASSERT_TRUE(resolved.has_value());
    // The runtime pack synthesizes a texture entry, type 7, whose alias is the normalized path.
    EXPECT_EQ(resolved->entry->type, 7);
    EXPECT_EQ(resolved->entry->alias, "paint/red.png");

    EXPECT_EQ(store.restoreTextureIdentity("__runtime/textures.rpk", 1), (ResourceLocation{"__runtime/textures.rpk", 1}));
    // A runtime id that was never registered is moved to the legacy texture pack with the same id.
    EXPECT_EQ(store.restoreTextureIdentity("__runtime/textures.rpk", 9),
              (ResourceLocation{"__runtime/legacy-textures.rpk", 9}));
}

TEST(ResourceStore, TheRuntimeTextureSpaceEndsAt65535) {
    std::vector<CatalogueRecord> records;
    // 65536 files, one more than the ids available.
    for (int i = 0; i <= 65535; ++i) records.push_back({"t/" + std::to_string(i) + ".png", 1});
    ResourceStore store{GameCatalogue(std::move(records))};
    // Ids start at 1, so these 65535 registrations use every id from 1 to 65535.
    for (int i = 0; i < 65535; ++i) ASSERT_TRUE(store.registerTexture("t/" + std::to_string(i) + ".png").has_value());
    EXPECT_EQ(store.registerTexture("t/65535.png").error().message(), "Runtime texture resource space exhausted");
    // A file that is already registered still resolves after the space is full: t/65534 holds id
    // 65534 + 1 = 65535.
    EXPECT_EQ(store.registerTexture("t/65534.png")->id, 65535u);
}

}  // namespace
}  // namespace velk
