// Every file of the demo game reads back through the readers the engine
// uses: packs and the resources they reference, meshes and their texture
// lists, textures of every kind, saved data and scripts.
#include "tools/forge/demo/demo_game.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/base/windows1252.h"
#include "engine/data/entry_properties.h"
#include "engine/data/game_path.h"
#include "engine/data/resource_store.h"
#include "engine/data/rpak_reader.h"
#include "engine/data/sdat.h"
#include "engine/formats/dds_decoder.h"
#include "engine/formats/ptx_reader.h"
#include "engine/formats/scx_reader.h"
#include "engine/formats/texture_list.h"
#include "engine/formats/tga_decoder.h"
#include "engine/script/java/java_parser.h"
#include "engine/script/tufa/tufa_decompiler.h"
#include "engine/script/tufa/tufa_reader.h"

namespace velk::forge {
namespace {

// All tests share one forged installation, built once and keyed by normalized path, so lookups
// like files_.at("frontend.rpk") use the normalized form.
class DemoGame : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so demoGameFiles is forged only once for all
    // of them.
    static void SetUpTestSuite() {
        for (ForgedFile& file : demoGameFiles()) {
            const std::string key = MUST(normalizeGamePath(file.path));
            // If two forged paths normalize to the same key, the later file replaces the earlier
            // one in the map.
            files_[key] = std::move(file);
        }
    }

    // Matches on the normalized key, and the returned pointers stay valid because files_ is never
    // changed after setup.
    static std::vector<const ForgedFile*> withExtension(std::string_view extension) {
        std::vector<const ForgedFile*> found;
        for (const auto& [key, file] : files_) {
            if (key.ends_with(extension)) found.push_back(&file);
        }
        return found;
    }

    // A path that fails to normalize counts as missing instead of failing the test.
    static bool has(std::string_view path) {
        const auto key = normalizeGamePath(path);
        return key && files_.contains(*key);
    }

    // Gives the store each file's forged path and size only; the bytes are supplied separately
    // through read.
    static GameCatalogue catalogue() {
        std::vector<CatalogueRecord> records;
        for (const auto& [key, file] : files_) records.push_back({file.path, file.bytes.size()});
        return GameCatalogue(std::move(records));
    }

    // Handed to completeLookup as the source of file bytes; an unknown path becomes a failure
    // naming that path.
    static Result<std::vector<std::uint8_t>> read(const std::string& path) {
        const auto key = normalizeGamePath(path);
        if (!key || !files_.contains(*key)) return fail("missing " + path);
        return files_.at(*key).bytes;
    }

    // Inline static, so a single map is shared by every test in the fixture.
    static inline std::map<std::string, ForgedFile> files_;
};

// Reads only the JPEG header to get the width and height, without decoding any pixels.
DecodedSize jpegSize(Bytes bytes) {
    jpeg_decompress_struct decompress{};
    jpeg_error_mgr errors{};
    decompress.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompress);
    jpeg_mem_src(&decompress, bytes.data(), bytes.size());
    jpeg_read_header(&decompress, TRUE);
    const DecodedSize size{decompress.image_width, decompress.image_height};
    jpeg_destroy_decompress(&decompress);
    return size;
}

TEST_F(DemoGame, HasTheInstallationsShape) {
    for (const char* path : {"system.rpk", "frontend.rpk", "parts.rpk", "cars/racers/vespera.rpk", "maps/harbor.rpk",
                             "sl/scripts/game/src/init.java", "save/controls/default.ctl"}) {
        EXPECT_TRUE(has(path)) << path;
    }
}

// Checks references only as far as the pack itself: sourcefile values must exist as files, while
// texture and mesh values only have to parse as resource references.
TEST_F(DemoGame, EveryPackParsesAndEveryReferencedFileExists) {
    const auto packs = withExtension(".rpk");
    ASSERT_FALSE(packs.empty());
    for (const ForgedFile* file : packs) {
        const auto pack = parseRpak(file->bytes);
        ASSERT_TRUE(pack.has_value()) << file->path << ": " << pack.error().message();
        EXPECT_TRUE(pack->warnings.empty()) << file->path;
        for (const RpakEntry& entry : pack->entries) {
            const EntryProperties properties = parseEntryProperties(entry.data);
            for (const auto& property : properties.all()) {
                if (property.key == "sourcefile") EXPECT_TRUE(has(property.value)) << file->path << ": " << property.value;
                if (property.key == "texture" || property.key == "mesh") {
                    EXPECT_TRUE(parseResourceReference(property.value).has_value()) << file->path << ": " << property.value;
                }
            }
        }
    }
}

// The first two cases name the car pack in two ways, by its file path and by its dotted name, and
// both must reach the same mesh.
TEST_F(DemoGame, RendersResolveToTheirMeshesAndTexturesAcrossPacks) {
    ResourceStore store(catalogue());
    const struct {
        const char* pack;
        std::uint32_t id;
        const char* mesh;
        std::vector<std::string> textures;
    } cases[] = {
        {"cars/racers/Vespera.rpk", 0x10, "cars/racers/Vespera/body.scx",
         {"cars/racers/Vespera/textures/body.ptx", "cars/racers/Vespera/textures/glass.png"}},
        {"cars.racers.Vespera", 0x11, "cars/racers/Vespera/body.scx",
         {"cars/racers/Vespera/textures/body.ptx", "cars/racers/Vespera/textures/glass.png"}},
        // Through dependency slot 1 into the parts pack.
        {"cars/racers/Vespera.rpk", 0x12, "parts/wheels/sport_wheel.scx",
         {"parts/wheels/textures/rim.tga", "parts/wheels/textures/tyre.dds"}},
        {"maps/Harbor.rpk", 0x1, "maps/Harbor/ground.scx",
         {"maps/Harbor/textures/grass.dds", "maps/Harbor/textures/road.ptx"}},
    };
    for (const auto& c : cases) {
        // The lookup is wrapped in a lambda, so completeLookup can call it again as files are
        // read.
        const auto model = completeLookup<ModelSource>(store, read, [&] { return store.modelForResource(c.pack, c.id); });
        ASSERT_TRUE(model.has_value()) << c.pack << " " << c.id << ": " << model.error().message();
        EXPECT_EQ(model->path, c.mesh);
        EXPECT_EQ(model->textures, c.textures);
    }
}

// The main menu's images: PTX and DDS files, one reached only through
// another entry's "texture" key (no "sourcefile" of its own).
TEST_F(DemoGame, MenuImagesAreFrontendTexturesInTheGamesImageFormats) {
    const auto pack = parseRpak(files_.at("frontend.rpk").bytes);
    ASSERT_TRUE(pack.has_value()) << pack.error().message();
    std::map<std::uint32_t, EntryProperties> entries;
    // Entries are keyed by type id; if an id repeats, emplace keeps the first entry.
    for (const RpakEntry& entry : pack->entries) entries.emplace(entry.typeId, parseEntryProperties(entry.data));
    const struct {
        std::uint32_t id;
        const char* file;
    } cases[] = {
        {0x3, "frontend/menu/button_race.ptx"},   {0x4, "frontend/menu/button_options.dds"},
        {0x5, "frontend/menu/button_back.dds"},   {0x6, "frontend/menu/pointer.ptx"},
        {0x7, "frontend/menu/button_garage.dds"},  // through its "texture" key to entry 0x8
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(entries.contains(c.id)) << c.id;
        const EntryProperties* properties = &entries.at(c.id);
        // Follows at most one texture reference. The reference's low 16 bits pick the target
        // entry's id in the same pack, so a low half of 0x0008 leads to entry 0x8.
        if (!properties->first("sourcefile")) {
            const auto next = parseResourceReference(properties->first("texture").value_or(""));
            ASSERT_TRUE(next.has_value()) << c.id;
            // A reference pointing to a missing entry, or to one without its own sourcefile, fails
            // at the checks below.
            ASSERT_TRUE(entries.contains(*next & 0xFFFFu)) << c.id;
            properties = &entries.at(*next & 0xFFFFu);
        }
        EXPECT_EQ(properties->first("sourcefile").value_or(""), c.file) << c.id;
        EXPECT_TRUE(has(c.file)) << c.file;
    }
}

// The exact count of 75 means adding or removing any mesh in the demo requires changing this
// number.
TEST_F(DemoGame, EveryMeshParsesCleanlyAndItsTexturesAreListed) {
    const auto meshes = withExtension(".scx");
    // The Vespera, its wheel, the track, the Rovuda's 20 parts and stand; the
    // test track's 6 meshes, the demo city's 16 ground chunks and 30 objects.
    ASSERT_EQ(meshes.size(), 75u);
    std::set<std::uint32_t> versions;
    for (const ForgedFile* file : meshes) {
        const auto model = parseScx(file->bytes);
        ASSERT_TRUE(model.has_value()) << file->path << ": " << model.error().message();
        EXPECT_TRUE(model->warnings.empty()) << file->path;
        EXPECT_FALSE(model->meshes.empty()) << file->path;
        versions.insert(model->version);

        // Every mesh must have its texture list beside it, at the path textureListPathFor derives.
        const std::string listPath = textureListPathFor(file->path);
        ASSERT_TRUE(has(listPath)) << listPath;
        const auto list = parseTextureList(files_.at(MUST(normalizeGamePath(listPath))).bytes);
        // Keeps the trailing slash, so "maps/Harbor/ground.scx" gives "maps/Harbor/". This lets
        // list lines be either installation paths or names relative to the mesh's folder.
        const std::string folder = file->path.substr(0, file->path.rfind('/') + 1);
        for (const std::string& line : list) {
            EXPECT_TRUE(has(line) || has(folder + line)) << listPath << ": " << line;
        }
        for (const ScxMesh& mesh : model->meshes) {
            // Every mesh's texture index must be accepted by textureListIndex for the length of
            // its list.
            EXPECT_TRUE(textureListIndex(mesh.textureIndex, list.size()).has_value()) << file->path << " " << mesh.name;
        }
    }
    // Both SCX versions 3 and 4 must be forged somewhere, and no other version may appear.
    EXPECT_EQ(versions, (std::set<std::uint32_t>{3, 4}));
}

TEST_F(DemoGame, EveryTextureDecodesAtItsDeclaredSize) {
    for (const ForgedFile* file : withExtension(".ptx")) {
        const auto ptx = parsePtx(file->bytes);
        ASSERT_TRUE(ptx.has_value()) << file->path << ": " << ptx.error().message();
        const PtxLevel& level = ptx->fullLevel();
        const Bytes bytes(file->bytes);
        std::optional<DecodedSize> alpha;
        // A PTX level holds a JPEG colour image and an optional JPEG alpha image at byte ranges in
        // the file. Their header sizes are compared against the sizes the PTX declares.
        if (level.alpha) alpha = jpegSize(bytes.subspan(level.alpha->offset, level.alpha->size));
        // fullLevel is the only level checked here.
        const auto check = checkPtxDecodedSize(*ptx, jpegSize(bytes.subspan(level.color.offset, level.color.size)), alpha);
        EXPECT_TRUE(check.has_value()) << file->path;
    }
    for (const ForgedFile* file : withExtension(".dds")) {
        const auto image = decodeDdsRgba(file->bytes);
        ASSERT_TRUE(image.has_value()) << file->path << ": " << image.error().message();
        // Four bytes per pixel for RGBA, so a 64 by 64 image must decode to 16384 bytes.
        EXPECT_EQ(image->pixels.size(), std::size_t{image->width} * image->height * 4);
    }
    for (const ForgedFile* file : withExtension(".tga")) {
        const auto image = decodeTga(file->bytes);
        ASSERT_TRUE(image.has_value()) << file->path << ": " << image.error().message();
        EXPECT_EQ(image->width, 128u);
        // The rim's hub is light and its centre pixel opaque.
        const std::uint8_t* centre = &image->pixels[(64 * 128 + 64) * 4];
        // The centre pixel is (64, 64) in row-major RGBA, at byte offset (64 * 128 + 64) * 4 =
        // 33024. Red must be above 150 and alpha fully opaque.
        EXPECT_GT(centre[0], 150);
        EXPECT_EQ(centre[3], 255);
    }
    // PNG files are not decoded; only their eight-byte signature is compared.
    for (const ForgedFile* file : withExtension(".png")) {
        ASSERT_GE(file->bytes.size(), 8u);
        EXPECT_EQ(std::vector<std::uint8_t>(file->bytes.begin(), file->bytes.begin() + 8),
                  (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    }
}

TEST_F(DemoGame, SavedControlsAreAnSdatContainerThatReencodesToTheSameBytes) {
    const ForgedFile& controls = files_.at("save/controls/default.ctl");
    const auto container = parseSdat(controls.bytes);
    ASSERT_TRUE(container.has_value()) << container.error().message();
    const auto encoded = encodeSdat(*container);
    ASSERT_TRUE(encoded.has_value());
    // The round trip holds only if the forged bytes are exactly what encodeSdat writes for the
    // parsed container.
    EXPECT_EQ(*encoded, controls.bytes);
}

TEST_F(DemoGame, EveryScriptParses) {
    const auto scripts = withExtension(".java");
    ASSERT_FALSE(scripts.empty());
    for (const ForgedFile* file : scripts) {
        // Scripts are stored as Windows-1252 bytes and are decoded to text before parsing, as the
        // engine reads them.
        const auto program = java::parseJava(decodeWindows1252(file->bytes));
        EXPECT_TRUE(program.has_value()) << file->path << ": " << program.error().message();
    }
}

TEST_F(DemoGame, CompiledClassesDecompileToSourceThatParses) {
    const auto compiled = withExtension(".class");
    ASSERT_FALSE(compiled.empty());
    for (const ForgedFile* file : compiled) {
        const auto classes = tufa::readTufaFile(file->bytes);
        ASSERT_TRUE(classes.has_value()) << file->path << ": " << classes.error().message();
        // Each .class file must hold exactly one class record.
        ASSERT_EQ(classes->size(), 1u);
        const auto decompiled = tufa::decompileClass(classes->front());
        ASSERT_TRUE(decompiled.has_value()) << file->path << ": " << decompiled.error().message();
        EXPECT_TRUE(decompiled->diagnostics.empty()) << decompiled->source;
        const auto program = java::parseJava(decompiled->source);
        EXPECT_TRUE(program.has_value()) << file->path << ": " << program.error().message() << "\n" << decompiled->source;
        // The class sits where its name puts it: java.{package}.{Name} in system/scripts/{package}/{Name}.class.
        ASSERT_TRUE(decompiled->name.starts_with("java."));
        // For java.demo.Tuning this first gives "system/scripts/demo.Tuning.class". The replace
        // then turns dots into slashes only between offset 15 (the end of "system/scripts/") and
        // the ".class" suffix, giving system/scripts/demo/Tuning.class.
        std::string expected = "system/scripts/" + decompiled->name.substr(5) + ".class";
        std::replace(expected.begin() + 15, expected.end() - 6, '.', '/');
        EXPECT_EQ(file->path, expected);
    }
}

}  // namespace
}  // namespace velk::forge

namespace velk::forge {
namespace {

// The loading screen variant is the plain game plus the loading screen's
// scripts, which parse; the plain game has none of them (the engine decides
// its start-up mode by their presence).
TEST(DemoGameVariants, TheLoadingScreenVariantAddsOnlyItsScripts) {
    // Not a fixture test, since it forges both variants itself.
    std::set<std::string> plain;
    for (const ForgedFile& file : demoGameFiles()) plain.insert(file.path);
    std::vector<std::string> added;
    for (const ForgedFile& file : demoGameFiles(DemoStartUp::LoadingScreen)) {
        // Raw forged paths are compared here, so a file that differs only in case would count as
        // added.
        if (plain.contains(file.path)) continue;
        added.push_back(file.path);
        const auto program = java::parseJava(decodeWindows1252(file.bytes));
        EXPECT_TRUE(program.has_value()) << file.path << ": " << program.error().message();
    }
    // The added paths come out in sorted order because demoGameFiles sorts them, and they must be
    // exactly these two.
    EXPECT_EQ(added, (std::vector<std::string>{"system/scripts/render/src/Frontend.java",
                                               "system/scripts/render/src/LoadingScreen.java"}));
}

}  // namespace
}  // namespace velk::forge
