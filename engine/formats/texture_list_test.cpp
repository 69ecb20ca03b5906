/*
 * Checks the texture-list helpers against literal inputs. It covers decoding and trimming of list
 * text, folder-relative resolution against a set of known paths, and the list name beside a mesh.
 * A case table drives the index rules.
 */
#include "engine/formats/texture_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velk {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(TextureList, LinesAreTrimmedWindows1252WithoutEmptyOnes) {
    // Mixes CRLF and LF endings, tab and space padding, blank lines and a last line without a
    // newline; the byte 0xE9 must decode to é.
    const auto lines = parseTextureList(bytesOf("  body.ptx\r\n\r\n\tglass.DDS \n   \ncaf\xE9.tga"));
    EXPECT_EQ(lines, (std::vector<std::string>{"body.ptx", "glass.DDS", "caf\u00E9.tga"}));
    EXPECT_TRUE(parseTextureList({}).empty());
}

TEST(TextureList, UnknownLinesAreRelativeToTheMeshFolder) {
    const std::set<std::string> known = {"textures/common/tyre.ptx"};
    const auto isKnown = [&](std::string_view path) { return known.contains(std::string(path)); };
    const std::vector<std::string> lines = {"textures/common/tyre.ptx", "body.ptx", "sub/decal.tga"};
    EXPECT_EQ(resolveTextureList(lines, "cars/racers/Rovuda/body.scx", isKnown),
              (std::vector<std::string>{"textures/common/tyre.ptx", "cars/racers/Rovuda/body.ptx",
                                        "cars/racers/Rovuda/sub/decal.tga"}));
    // A backslash folder is kept with its own separator, and a mesh path with no folder leaves the
    // name as it is.
    EXPECT_EQ(resolveTextureList({"a.ptx"}, "maps\\x\\m.scx", isKnown), (std::vector<std::string>{"maps\\x\\a.ptx"}));
    EXPECT_EQ(resolveTextureList({"a.ptx"}, "m.scx", isKnown), (std::vector<std::string>{"a.ptx"}));
}

TEST(TextureList, ListFileSitsBesideTheMesh) {
    EXPECT_EQ(textureListPathFor("cars/x/body.scx"), "cars/x/body.tex");
    // The dot in the folder "X.1" is not taken as the extension, and everything from the real dot
    // is replaced whatever its case.
    EXPECT_EQ(textureListPathFor("Cars\\X.1\\BODY.SCX"), "Cars\\X.1\\BODY.tex");
    EXPECT_EQ(textureListPathFor("dir.v2/mesh"), "dir.v2/mesh.tex");
}

TEST(TextureList, IndexMappingRules) {
    struct Case {
        std::uint32_t index;
        std::size_t size;
        std::optional<std::size_t> expected;
    };
    // {3, 1} exercises the one-entry fallback, {0, 0} the empty list, and {65535, 70000} the
    // no-texture value winning over a list long enough to hold it.
    const std::vector<Case> cases = {
        {0, 3, 0},        {2, 3, 2},           {3, 3, std::nullopt}, {3, 1, 0},
        {0, 0, std::nullopt}, {65535, 1, std::nullopt}, {0xFFFFFFFF, 1, std::nullopt}, {65535, 70000, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textureListIndex(c.index, c.size), c.expected) << c.index << " of " << c.size;
    }
}

}  // namespace
}  // namespace velk
