/*
 * Tests the overlay against indexed and mounted originals, with a recording sink checking what is
 * persisted and in which order. It also covers reloading from the recorded changes, copy and move,
 * wildcard matching, and folder listing through findFiles.
 */
#include "engine/data/virtual_file_system.h"

#include <gtest/gtest.h>

#include "engine/data/find_file.h"

namespace velk {
namespace {

// Records every change handed to the store, in order.
struct RecordingSink : OverlaySink {
    // Each persisted path with its bytes, or nullopt for a deletion, in call order.
    std::vector<std::pair<std::string, std::optional<FileBytes>>> changes;
    void persist(const std::string& path, const std::optional<FileBytes>& bytes) override {
        changes.emplace_back(path, bytes);
    }
};

const FileBytes kA = {'a'};
const FileBytes kB = {'b'};

TEST(VirtualFileSystem, OverlayShadowsOriginalsAndPersistsInOrder) {
    RecordingSink sink;
    VirtualFileSystem fs(&sink);
    // One original is known only by name and one is mounted with bytes, both under mixed-case
    // paths.
    fs.indexOriginalPath("Save/Cars/Old");
    fs.mountOriginal("save/controls/Keys.cfg", kA);

    // Case and backslashes normalise to the indexed path.
    EXPECT_TRUE(fs.exists("SAVE\\cars\\old"));
    EXPECT_EQ(fs.read("save/cars/old"), std::nullopt);  // known, not mounted
    EXPECT_TRUE(fs.isUnmountedOriginal("save/cars/old"));
    EXPECT_EQ(fs.read("save/controls/keys.cfg"), kA);

    ASSERT_TRUE(fs.write("Save/New", kB).has_value());
    EXPECT_EQ(fs.read("save/new"), kB);  // at once, before anything is persisted
    // Removing an unmounted original works because it is indexed, and the removal becomes an
    // overlay deletion.
    EXPECT_TRUE(fs.remove("save/cars/old"));
    EXPECT_FALSE(fs.exists("save/cars/old"));
    EXPECT_TRUE(fs.shadows("save/cars/old"));
    EXPECT_FALSE(fs.remove("save/cars/old"));
    EXPECT_FALSE(fs.remove("nothing"));
    // Rewriting keeps "save/new" first in the overlay order, though it is persisted again after
    // the deletion.
    ASSERT_TRUE(fs.write("save/new", kA).has_value());
    // A rejected path reaches neither the overlay nor the sink, so only three changes are counted
    // below.
    EXPECT_EQ(fs.write("../x", kA).error().message(), "Invalid relative asset path");

    ASSERT_EQ(sink.changes.size(), 3u);
    EXPECT_EQ(sink.changes[0], (std::pair<std::string, std::optional<FileBytes>>{"save/new", kB}));
    EXPECT_EQ(sink.changes[1], (std::pair<std::string, std::optional<FileBytes>>{"save/cars/old", std::nullopt}));
    EXPECT_EQ(sink.changes[2], (std::pair<std::string, std::optional<FileBytes>>{"save/new", kA}));
    // Overlay order is the order paths were first written.
    EXPECT_EQ(fs.overlayEntries(), (std::vector<OverlayEntry>{{"save/new", true}, {"save/cars/old", false}}));
    EXPECT_EQ(fs.originalPaths(), std::vector<std::string>{"save/controls/keys.cfg"});
}

TEST(VirtualFileSystem, ADeletedOriginalStaysDeletedAfterReloading) {
    RecordingSink sink;
    VirtualFileSystem fs(&sink);
    fs.indexOriginalPath("save/game.dat");
    fs.remove("save/game.dat");

    // The recorded changes serve as the stored entries; with a null sink the reloaded system
    // persists nothing.
    VirtualFileSystem reloaded = VirtualFileSystem::load(sink.changes, nullptr);
    reloaded.indexOriginalPath("save/game.dat");
    EXPECT_FALSE(reloaded.exists("save/game.dat"));
    EXPECT_TRUE(reloaded.shadows("save/game.dat"));

    // Stored keys are normalised on load, and the one that is not a game path is dropped, leaving
    // one entry.
    const auto normalisedAgain = VirtualFileSystem::load({{"Save\\X", kA}, {"../bad", kA}}, nullptr);
    EXPECT_EQ(normalisedAgain.read("save/x"), kA);
    EXPECT_EQ(normalisedAgain.overlayEntries().size(), 1u);
}

TEST(VirtualFileSystem, CopyAndMove) {
    RecordingSink sink;
    VirtualFileSystem fs(&sink);
    ASSERT_TRUE(fs.write("a", kA).has_value());
    ASSERT_TRUE(fs.write("b", kB).has_value());
    fs.indexOriginalPath("unmounted");

    EXPECT_TRUE(fs.copy("a", "c"));
    EXPECT_EQ(fs.read("c"), kA);
    EXPECT_FALSE(fs.copy("missing", "d"));
    // The path is known by name but not mounted, so there are no bytes to copy.
    EXPECT_FALSE(fs.copy("unmounted", "d"));

    const std::size_t before = sink.changes.size();
    // The paths are equal after normalisation, so the move succeeds without any sink change.
    EXPECT_TRUE(fs.move("a", "A"));  // the same path: nothing changes
    EXPECT_EQ(sink.changes.size(), before);
    EXPECT_EQ(fs.read("a"), kA);
    EXPECT_FALSE(fs.move("a", "b"));  // onto an existing file
    EXPECT_EQ(fs.read("b"), kB);
    EXPECT_FALSE(fs.move("missing", "e"));

    EXPECT_TRUE(fs.move("a", "moved"));
    EXPECT_EQ(fs.read("moved"), kA);
    EXPECT_FALSE(fs.exists("a"));
    // The move's last change is the source deletion, which comes after the target write.
    EXPECT_EQ(sink.changes.back(), (std::pair<std::string, std::optional<FileBytes>>{"a", std::nullopt}));
}

// A star matches any run including none and a question mark one character, ignoring case; the
// empty pattern matches the empty name while "x" does not.
TEST(FindFile, WildcardsMatchAnyRunOneCharacterAndIgnoreCase) {
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "anything", true},   {"*.cfg", "Keys.CFG", true}, {"k?ys.cfg", "keys.cfg", true},
        {"k?ys.cfg", "kys.cfg", false}, {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false},
        {"*car*", "PlayerCar_1", true}, {"?", "\xc3\xa9", true},  {"", "", true}, {"x", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FindFile, ListsOneFolderFromOverlayOriginalsAndCatalogue) {
    VirtualFileSystem fs;
    ASSERT_TRUE(fs.write("save/cars/Written", kA).has_value());
    ASSERT_TRUE(fs.write("save/slots/one/data", kA).has_value());
    fs.mountOriginal("save/Mounted.cfg", kB);
    // Catalogue names keep their case while overlay and mounted names come back normalised;
    // "Save/Cars/written" repeats an overlay file and is listed once.
    const GameCatalogue catalogue({{"Save/Cars/Stock", 1},
                                   {"Save/Cars/written", 1},
                                   {"Save/Career/Slot1/playercar", 1},
                                   {"Save/Career/Slot2/playercar", 1},
                                   {"Save/Deleted.cfg", 1},
                                   {"Other/x", 1}});
    fs.indexOriginalPath("save/deleted.cfg");
    // The overlay deletion hides deleted.cfg from the *.cfg listing even though the catalogue
    // lists it.
    fs.remove("save/deleted.cfg");

    const auto find = [&](const char* pattern, int flags) { return findFiles(fs, catalogue, pattern, flags); };
    EXPECT_EQ(find("save/cars/*", 1), (std::vector<std::string>{"written", "Stock"}));
    EXPECT_EQ(find("save/*.*", 2), (std::vector<std::string>{"cars", "slots", "Career"}));  // "Cars" is "cars" again
    EXPECT_EQ(find("save/*.cfg", 0), std::vector<std::string>{"mounted.cfg"});  // mounted under its normalised path
    EXPECT_EQ(find("SAVE\\career\\*", 0), (std::vector<std::string>{"Slot1", "Slot2"}));
    EXPECT_EQ(find("*", 2), (std::vector<std::string>{"save", "Other"}));
    EXPECT_TRUE(find("save/*", 3).empty());
    EXPECT_TRUE(find("", 0).empty());
    EXPECT_TRUE(find("../*", 0).empty());
}

}  // namespace
}  // namespace velk
