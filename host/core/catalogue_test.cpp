/*
 * Builds real folders with files, links and odd names in a temporary directory, then compares the
 * whole JSON catalogue, or the failure text, with one exact string.
 */
#include "host/core/catalogue.h"

#include <gtest/gtest.h>

#include "host/core/test_folder.h"

namespace velk::host {
namespace {

namespace fs = std::filesystem;

// Turns a failed walk into "<failed: message>" so one string comparison covers both outcomes.
std::string catalogueOf(const fs::path& root) {
    auto listed = listGameFiles(root);
    if (!listed) return "<failed: " + listed.error().message() + ">";
    return catalogueJson(*listed);
}

TEST(Catalogue, ListsPlainFilesSortedByteWiseWithSizesOfAllowedTypes) {
    TestFolder temp;
    const fs::path root = temp.path() / "game";
    writeTestFile(root / "cars/racers/Rovuda.rpk", std::string(1024, 'x'));
    writeTestFile(root / "cars/racers.cfg", "abc");
    writeTestFile(root / "cars/racers/B.RPK", "12");
    writeTestFile(root / "data/Fmv/intro.avi", "video");
    writeTestFile(root / "Save/slot1", "12345");
    writeTestFile(root / "Nightcurb.exe", "MZ");
    writeTestFile(root / "readme", "text");
    writeTestFile(root / "music/a\"b\\c.ogg", "ogg");
    writeTestFile(root / "\xC3\xA9t\xC3\xA9.wav", "wav");  // sorts after every ASCII name
    writeTestFile(root / "bad\xFFname.rpk", "1");          // not UTF-8: replaced
    fs::create_directories(root / "empty/folder");
    // Links are neither listed nor followed.
    fs::create_symlink(root / "cars/racers/Rovuda.rpk", root / "link.rpk");
    fs::create_directory_symlink(root / "cars", root / "linked-cars");
    fs::create_directory_symlink(temp.path(), root / "loop");

    // Uppercase names sort before lowercase ones and the two-byte é after all ASCII. The .avi and
    // extensionless files are listed with size 0 and the .exe with its size. All three links are
    // absent, and "loop" would lead back into the tree if it were followed.
    EXPECT_EQ(catalogueOf(root),
              "[{\"path\":\"Nightcurb.exe\",\"size\":2},"
              "{\"path\":\"Save/slot1\",\"size\":5},"
              "{\"path\":\"bad\uFFFDname.rpk\",\"size\":1},"
              "{\"path\":\"cars/racers.cfg\",\"size\":3},"
              "{\"path\":\"cars/racers/B.RPK\",\"size\":2},"
              "{\"path\":\"cars/racers/Rovuda.rpk\",\"size\":1024},"
              "{\"path\":\"data/Fmv/intro.avi\",\"size\":0},"
              "{\"path\":\"music/a\\\"b\\\\c.ogg\",\"size\":3},"
              "{\"path\":\"readme\",\"size\":0},"
              "{\"path\":\"\u00E9t\u00E9.wav\",\"size\":3}]");
}

TEST(Catalogue, PrefixSortsBeforeLongerPathAndControlCharactersAreEscaped) {
    TestFolder temp;
    writeTestFile(temp.path() / "a.rpk", "");
    writeTestFile(temp.path() / "a.rpk0", "");
    writeTestFile(temp.path() / "a/b.rpk", "");
    writeTestFile(temp.path() / "tab\there.rpk", "");
    EXPECT_EQ(catalogueOf(temp.path()),
              "[{\"path\":\"a.rpk\",\"size\":0},{\"path\":\"a.rpk0\",\"size\":0},{\"path\":\"a/b.rpk\",\"size\":0},"
              "{\"path\":\"tab\\u0009here.rpk\",\"size\":0}]");
}

TEST(Catalogue, EmptyFolderIsAnEmptyArray) {
    TestFolder temp;
    EXPECT_EQ(catalogueOf(temp.path()), "[]");
}

// Only the root may be a link: the walk opens it without refusing links.
TEST(Catalogue, RootGivenThroughALinkIsWalked) {
    TestFolder temp;
    writeTestFile(temp.path() / "real/x.rpk", "1");
    fs::create_directory_symlink(temp.path() / "real", temp.path() / "root");
    EXPECT_EQ(catalogueOf(temp.path() / "root"), "[{\"path\":\"x.rpk\",\"size\":1}]");
}

// The message is the path, a colon and the system's text for a missing file.
TEST(Catalogue, MissingRootFailsWithTheSystemText) {
    TestFolder temp;
    EXPECT_EQ(catalogueOf(temp.path() / "missing"),
              "<failed: " + (temp.path() / "missing").string() + ": No such file or directory>");
}

}  // namespace
}  // namespace velk::host
