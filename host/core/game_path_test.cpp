/*
 * Tests path resolution against a real folder with links that point inside, outside and to a
 * sibling whose name begins with the root's, and classifies game files by extension and by place
 * below the root. Each resolution case goes through resolveGamePath and then relativeGamePath, so
 * each expectation is either the canonical path below the root or the error text.
 */
#include "host/core/game_path.h"

#include <gtest/gtest.h>

#include "host/core/test_folder.h"

namespace velk::host {
namespace {

namespace fs = std::filesystem;

class GamePathResolution : public ::testing::Test {
protected:
    TestFolder temp;
    fs::path root = temp.path() / "game";

    // Builds temp/game with one file, a file and a folder beside it, and three links: cars/out.rpk
    // leaving the root, alias.rpk staying inside, and sibling pointing at game2.
    void SetUp() override {
        writeTestFile(root / "cars/a.rpk", "a");
        writeTestFile(temp.path() / "outside.rpk", "o");
        writeTestFile(temp.path() / "game2/x.rpk", "x");
        fs::create_symlink(temp.path() / "outside.rpk", root / "cars/out.rpk");
        fs::create_symlink(root / "cars/a.rpk", root / "alias.rpk");
        // game2 begins with the same letters as game, so these cases show that containment is
        // judged by whole path components, not by text prefix.
        fs::create_directory_symlink(temp.path() / "game2", root / "sibling");
    }

    // Turns a result into one comparable string: the path below the canonical root, or the error
    // text behind an "error: " prefix.
    std::string resolve(std::string_view relative) {
        auto resolved = resolveGamePath(root, relative);
        if (!resolved) return "error: " + resolved.error().message();
        return relativeGamePath(resolved->canonicalRoot, resolved->file);
    }
};

TEST_F(GamePathResolution, KeepsEveryPathInsideTheRoot) {
    const std::string outside = (temp.path() / "outside.rpk").string();
    const struct {
        std::string relative;
        std::string expected;
    } cases[] = {
        {"cars/a.rpk", "cars/a.rpk"},
        {"cars\\a.rpk", "cars/a.rpk"},
        {"./cars//./a.rpk", "cars/a.rpk"},
        {"cars/../cars/a.rpk", "cars/a.rpk"},
        {"alias.rpk", "cars/a.rpk"},  // a link that stays inside is fine
        {"", ""},
        {"../outside.rpk", "error: Path outside game root"},
        {"..\\outside.rpk", "error: Path outside game root"},
        {"cars/out.rpk", "error: Path outside game root"},
        {"sibling/x.rpk", "error: Path outside game root"},
        {"../game2/x.rpk", "error: Path outside game root"},
        {outside, "error: Path outside game root"},
        {"../missing.rpk", "error: ../missing.rpk: No such file or directory"},
        {"C:/Windows/win.ini", "error: C:/Windows/win.ini: No such file or directory"},
        {"cars/a.rpk/x", "error: cars/a.rpk/x: Not a directory"},
    };
    // The empty relative path resolves to the root itself and so reads back as "". An absolute
    // path replaces the root when joined and is then caught as outside, while C:/... is an
    // ordinary relative name here and is simply not found.
    for (const auto& c : cases) EXPECT_EQ(resolve(c.relative), c.expected) << c.relative;
}

// With no root folder, canonicalizing the root fails first, so the message is the bare system text
// with no path in front.
TEST_F(GamePathResolution, MissingRootFailsWithTheSystemText) {
    auto resolved = resolveGamePath(temp.path() / "none", "a.rpk");
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error().message(), "No such file or directory");
}

// The save folder matches in any letter case but only by its exact name, and the executable only
// at the top of the root. The extension is lowercased, and it is empty for a leading-dot name, a
// trailing dot or a non-UTF-8 name.
TEST(GameFileTypes, ExtensionsSaveFolderAndExecutable) {
    const struct {
        const char* path;
        const char* extension;
        GameFileKind kind;
    } cases[] = {
        {"/g/cars/a.rpk", "rpk", GameFileKind::Whole},
        {"/g/cars/A.RPK", "rpk", GameFileKind::Whole},
        {"/g/anim.matrixdata", "matrixdata", GameFileKind::Whole},
        {"/g/maps/x.walk", "walk", GameFileKind::Whole},
        {"/g/music/a.mp3", "mp3", GameFileKind::Audio},
        {"/g/music/a.Ogg", "ogg", GameFileKind::Audio},
        {"/g/sfx/a.wav", "wav", GameFileKind::Audio},
        {"/g/data/a.avi", "avi", GameFileKind::NotAllowed},
        {"/g/archive.tar.gz", "gz", GameFileKind::NotAllowed},
        {"/g/.rpk", "", GameFileKind::NotAllowed},
        {"/g/readme", "", GameFileKind::NotAllowed},
        {"/g/name.", "", GameFileKind::NotAllowed},
        {"/g/a.\xFF", "", GameFileKind::NotAllowed},
        {"/g/save/slot1", "", GameFileKind::Whole},
        {"/g/SAVE/Slot.dat", "dat", GameFileKind::Whole},
        {"/g/saves/slot1", "", GameFileKind::NotAllowed},
        {"/g/NightCurb.EXE", "exe", GameFileKind::Whole},
        {"/g/bin/nightcurb.exe", "exe", GameFileKind::NotAllowed},
    };
    for (const auto& c : cases) {
        const std::string extension = lowerExtension(c.path);
        EXPECT_EQ(extension, c.extension) << c.path;
        EXPECT_EQ(gameFileKind(extension, relativeGamePath("/g", c.path)), c.kind) << c.path;
    }
    EXPECT_EQ(gameFileContentType("mp3"), "audio/mpeg");
    EXPECT_EQ(gameFileContentType("ogg"), "audio/ogg");
    EXPECT_EQ(gameFileContentType("wav"), "audio/wav");
    EXPECT_EQ(gameFileContentType("rpk"), "application/octet-stream");
}

}  // namespace
}  // namespace velk::host
