#include "engine/script/class_sources.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/script/tufa/tufa_reader.h"
#include "engine/script/tufa/tufa_writer.h"

namespace velk::script {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

// Copies the characters byte for byte, with no terminator added.
Bytes8 bytesOf(std::string_view text) { return Bytes8(text.begin(), text.end()); }

// A compiled class with one native method; `broken` gives it a method body
// the decompiler cannot rebuild.
Bytes8 compiledClass(std::string_view name, bool broken = false) {
    tufa::TufaClassWriter writer(name);
    if (broken) {
        tufa::TufaTree& tree = writer.newTree();
        tree.op(tufa::Op::Unused15, 0);
        writer.staticMethods.push_back({tufa::kPublicStatic, "run", "()V", writer.lastTree(), 1});
    } else {
        writer.staticMethods.push_back({tufa::kPublicStatic | tufa::kNative, "tick", "()V", tufa::kNone, 0});
    }
    return writer.write();
}

// Takes the first buffer by value so it can append in place; used to put two classes one after the
// other in one file.
Bytes8 concat(Bytes8 a, const Bytes8& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A game folder in memory, read synchronously; counts reads per path.
struct GameFolder {
    // Paths as spelled in the catalogue, mapped to their bytes.
    std::map<std::string, Bytes8> files;
    // Reads made through resolve, counted before the lookup, so a missing path is counted too.
    std::map<std::string, int> reads;
    // Declared before sources, so it is destroyed after the ClassSources built from it.
    GameCatalogue catalogue;
    std::unique_ptr<ClassSources> sources;

    // A path added twice keeps the last bytes.
    GameFolder& add(const std::string& path, Bytes8 bytes) {
        files[path] = std::move(bytes);
        return *this;
    }
    GameFolder& source(const std::string& path, std::string_view text) { return add(path, bytesOf(text)); }

    // Takes a snapshot of the files: anything added after open is not in the catalogue. The map
    // gives the records in path order, each with its byte size.
    ClassSources& open() {
        std::vector<CatalogueRecord> records;
        for (const auto& [path, bytes] : files) records.push_back({path, bytes.size()});
        catalogue = GameCatalogue(std::move(records));
        sources = std::make_unique<ClassSources>(catalogue);
        return *sources;
    }

    Result<std::optional<ClassSource>> resolve(std::string_view name) {
        // Opens on the first lookup only, so every file must be added before the first resolve.
        if (!sources) open();
        // The reader answers each path the lookup waits for, and the lookup lambda asks
        // ClassSources again.
        return completeSourceLookup<std::optional<ClassSource>>(
            *sources,
            [this](const std::string& path) -> Result<Bytes8> {
                ++reads[path];
                const auto found = files.find(path);
                // A path absent from the map fails with an operating-system style message, as a
                // real read would.
                if (found == files.end()) return fail(path + ": No such file or directory");
                return found->second;
            },
            [&] { return sources->resolve(name); });
    }
};

// Turns the three outcomes into one string for table comparison: an error as "error: " plus its
// message, no class as "(none)", otherwise the resolved path.
std::string resolvedPath(GameFolder& folder, std::string_view name) {
    const auto source = folder.resolve(name);
    if (!source) return "error: " + source.error().message();
    return *source ? (*source)->path : "(none)";
}

TEST(ClassSources, ResolvesInTheFixedOrder) {
    const std::string gamePackage = "package java.game;\nclass GameLogic {}\n";
    const std::string langPackage = "package java.lang;\nclass Tool {}\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Bytes8>> files;
        std::string name;
        std::string expected;
    };
    // Each case lists only the files it needs. Where several could match, the expected path shows
    // which place wins, e.g. a game class beside the game's sources wins over a compiled class and
    // over a source elsewhere.
    const std::vector<Case> cases = {
        {"a game class beside the game's sources comes before any compiled class",
         {{"sl/scripts/game/src/GameLogic.java", bytesOf(gamePackage)},
          {"system/scripts/game/GameLogic.class", compiledClass("java.game.GameLogic")},
          {"mods/GameLogic.java", bytesOf(gamePackage)}},
         "java.game.GameLogic",
         "sl/scripts/game/src/GameLogic.java"},
        {"without it, a source declaring the package comes before the compiled class",
         {{"system/scripts/game/GameLogic.class", compiledClass("java.game.GameLogic")},
          {"mods/GameLogic.java", bytesOf(gamePackage)}},
         "java.game.GameLogic",
         "mods/GameLogic.java"},
        {"the compiled class when no source declares the package",
         {{"system/scripts/game/GameLogic.class", compiledClass("java.game.GameLogic")},
          {"mods/GameLogic.java", bytesOf("package java.other;\nclass GameLogic {}\n")}},
         "java.game.GameLogic",
         "system/scripts/game/GameLogic.class"},
        {"a language class: its src folder first",
         {{"system/scripts/lang/src/Tool.java", bytesOf(langPackage)},
          {"system/scripts/lang/decompiled/Tool.java", bytesOf(langPackage)},
          {"system/scripts/lang/Tool.class", compiledClass("java.lang.Tool")}},
         "java.lang.Tool",
         "system/scripts/lang/src/Tool.java"},
        {"then its decompiled folder",
         {{"system/scripts/lang/decompiled/Tool.java", bytesOf(langPackage)},
          {"system/scripts/lang/Tool.class", compiledClass("java.lang.Tool")}},
         "java.lang.Tool",
         "system/scripts/lang/decompiled/Tool.java"},
        {"then the class file itself",
         {{"system/scripts/lang/Tool.class", compiledClass("java.lang.Tool")}},
         "java.lang.Tool",
         "system/scripts/lang/Tool.class"},
        {"the folder is found in any letter case",
         {{"System/Scripts/Lang/Src/Tool.java", bytesOf(langPackage)}},
         "java.lang.Tool",
         "System/Scripts/Lang/Src/Tool.java"},
        {"a source of the right name but another package is passed over",
         {{"mods/a/Tool.java", bytesOf("package java.langx;\n")}, {"mods/b/Tool.java", bytesOf(langPackage)}},
         "java.lang.Tool",
         "mods/b/Tool.java"},
        {"a package declaration is a whole word",
         {{"mods/Tool.java", bytesOf("subpackage java.lang;\n")}},
         "java.lang.Tool",
         "(none)"},
        {"a class file outside the script folder is found by its file name",
         {{"mods/Tool.class", compiledClass("java.lang.Tool")}},
         "java.lang.Tool",
         "mods/Tool.class"},
        {"a class file in the script folder at another class's place is skipped",
         {{"system/scripts/util/Tool.class", compiledClass("java.lang.Tool")}},
         "java.lang.Tool",
         "(none)"},
        {"a class file holding another class is skipped",
         {{"mods/Tool.class", compiledClass("java.lang.Other")}, {"more/Tool.class", compiledClass("java.lang.Tool")}},
         "java.lang.Tool",
         "more/Tool.class"},
        {"the identity must match exactly",
         {{"mods/Tool.class", compiledClass("java.lang.tool")}},
         "java.lang.Tool",
         "(none)"},
        {"a car script",
         {{"cars/racers/Rovuda/scripts/src/Turbo.java", bytesOf("package java.game.cars;\n")}},
         "java.game.cars.Turbo",
         "cars/racers/Rovuda/scripts/src/Turbo.java"},
        {"car scripts are named in any letter case",
         {{"cars/racers/Rovuda/scripts/src/Turbo.java", bytesOf("package java.game.cars;\n")}},
         "java.game.cars.TURBO",
         "cars/racers/Rovuda/scripts/src/Turbo.java"},
        {"a script folder directly below cars is no car's",
         {{"cars/scripts/src/Turbo.java", bytesOf("package java.game;\n")}},
         "java.game.cars.Turbo",
         "(none)"},
        {"a game class name with a further dot is not looked for beside the game's sources",
         {{"sl/scripts/game/src/Deep.java", bytesOf("package java.game;\n")}},
         "java.game.sub.Deep",
         "(none)"},
        {"a name outside java. resolves to nothing",
         {{"mods/Tool.java", bytesOf("package game;\n")}},
         "game.Tool",
         "(none)"},
        {"so does java. with a single identifier",
         {{"system/scripts/Tool.class", compiledClass("java.Tool")}},
         "java.Tool",
         "(none)"},
        {"and a name with an empty part",
         {{"system/scripts/lang/src/Tool.java", bytesOf(langPackage)}},
         "java..lang.Tool",
         "(none)"},
        {"nothing anywhere", {{"mods/Other.java", bytesOf(langPackage)}}, "java.lang.Tool", "(none)"},
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so nothing cached in one case affects the next.
        GameFolder folder;
        for (const auto& [path, bytes] : c.files) folder.add(path, bytes);
        // The case description is printed when the path differs.
        EXPECT_EQ(resolvedPath(folder, c.name), c.expected) << c.what;
    }
}

TEST(ClassSources, GivesTheTextOfSourcesAndDecompiledClasses) {
    GameFolder folder;
    folder.source("sl/scripts/game/src/GameLogic.java", "package java.game;\npublic class GameLogic {}\n");
    folder.add("system/scripts/lang/Tool.class", compiledClass("java.lang.Tool"));

    const auto logic = folder.resolve("java.game.GameLogic");
    ASSERT_TRUE(logic && *logic) << (logic ? "(none)" : logic.error().message());
    // A source file's text is served exactly as stored.
    EXPECT_EQ(*(*logic)->text, "package java.game;\npublic class GameLogic {}\n");

    const auto tool = folder.resolve("java.lang.Tool");
    ASSERT_TRUE(tool && *tool) << (tool ? "(none)" : tool.error().message());
    const std::string& text = *(*tool)->text;
    EXPECT_NE(text.find("package java.lang;"), std::string::npos) << text;
    EXPECT_NE(text.find("public static native void tick();"), std::string::npos) << text;
}

TEST(ClassSources, CachesEveryClassOfADecompiledFileAndEveryResolvedSource) {
    GameFolder folder;
    // Two classes in one file, Pair first, so Helper can only be found through Pair's file.
    folder.add("mods/Pair.class", concat(compiledClass("java.util.Pair"), compiledClass("java.util.Helper")));
    folder.source("sl/scripts/game/src/Menu.java", "package java.game;\n");

    const auto pair = folder.resolve("java.util.Pair");
    ASSERT_TRUE(pair && *pair);
    // One read even though the file holds two classes.
    EXPECT_EQ(folder.reads["mods/Pair.class"], 1);

    // The second class of the file is known now, from the same file, without another read.
    const auto helper = folder.resolve("java.util.Helper");
    ASSERT_TRUE(helper && *helper);
    // Helper reports the file it came from, not a path of its own.
    EXPECT_EQ((*helper)->path, "mods/Pair.class");
    EXPECT_NE((*helper)->text->find("class Helper"), std::string::npos);
    EXPECT_EQ(folder.reads["mods/Pair.class"], 1);

    ASSERT_TRUE(folder.resolve("java.game.Menu").has_value());
    const auto again = folder.resolve("java.game.Menu");
    ASSERT_TRUE(again && *again);
    // The second lookup of Menu comes from the cache, so the file was read once.
    EXPECT_EQ(folder.reads["sl/scripts/game/src/Menu.java"], 1);

    // A source text read for one lookup is not read again for another.
    const auto text = folder.sources->read("SL/scripts/game/src/menu.java");
    ASSERT_TRUE(text.has_value());
    // Compares pointers, not contents: read hands out the same cached text object as the lookup.
    EXPECT_EQ(text->get(), (*again)->text.get());
}

TEST(ClassSources, DecompilationFailuresNameTheFileAndClass) {
    {
        GameFolder folder;
        folder.add("mods/Tool.class", compiledClass("java.lang.Tool", true));
        const auto result = folder.resolve("java.lang.Tool");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(),
                  "TUFA decompilation failed for mods/Tool.class (java.lang.Tool): "
                  "java.lang.Tool.run TREE 0:0: unsupported opcode unused");
    }
    {
        // A broken second class fails the file, and the first is not kept.
        GameFolder folder;
        // Tool itself is sound; only the second class, Aid, is broken.
        folder.add("mods/Tool.class", concat(compiledClass("java.lang.Tool"), compiledClass("java.lang.Aid", true)));
        const auto result = folder.resolve("java.lang.Tool");
        ASSERT_FALSE(result.has_value());
        // The error names Aid although Tool was asked for: the whole file fails.
        EXPECT_EQ(result.error().message(),
                  "TUFA decompilation failed for mods/Tool.class (java.lang.Aid): "
                  "java.lang.Aid.run TREE 0:0: unsupported opcode unused");
        // Tool is not served from the failed file on a second try either.
        EXPECT_FALSE(folder.resolve("java.lang.Tool").has_value());
    }
    {
        // The identity scan stops at the first class's trees; what follows must still read.
        GameFolder folder;
        // Trailing bytes after a sound class make the file unreadable as a whole.
        const Bytes8 damaged = concat(compiledClass("java.lang.Tool"), bytesOf("TUFA"));
        // The expected message is taken from the reader, so the test does not depend on its
        // wording.
        const auto readError = tufa::readTufaFile(damaged);
        ASSERT_FALSE(readError.has_value());
        folder.add("mods/Tool.class", damaged);
        const auto result = folder.resolve("java.lang.Tool");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), "Cannot decompile mods/Tool.class: " + readError.error().message());
    }
}

TEST(ClassSources, WaitsForFilesItHasNotRead) {
    GameFolder folder;
    folder.source("Sl/Scripts/Game/Src/GameLogic.java", "package java.game;\n");
    folder.source("mods/Tool.java", "package java.lang;\n");
    // Opened directly, without a reader, so the pending state can be seen.
    ClassSources& sources = folder.open();

    auto first = sources.resolve("java.game.GameLogic");
    ASSERT_FALSE(first.has_value());
    ASSERT_TRUE(first.error().isPending());
    // The pending path keeps the catalogue's spelling, not the lowercase form of the class name.
    EXPECT_EQ(first.error().pendingPath(), "Sl/Scripts/Game/Src/GameLogic.java");

    // Any spelling of the path will do.
    sources.provideFile("sl\\scripts\\game\\src\\gamelogic.java", bytesOf("package java.game;\n"));
    const auto second = sources.resolve("java.game.GameLogic");
    ASSERT_TRUE(second && *second);
    // The resolved path keeps the catalogue's spelling, not the one given to provideFile.
    EXPECT_EQ((*second)->path, "Sl/Scripts/Game/Src/GameLogic.java");

    // A failed read fails every lookup that needs the file.
    const auto waiting = sources.resolve("java.lang.Tool");
    ASSERT_FALSE(waiting.has_value());
    EXPECT_EQ(waiting.error().pendingPath(), "mods/Tool.java");
    // A failed read is settled with its message, and every lookup needing that file now gets it.
    sources.failFile("mods/Tool.java", "mods/Tool.java: Permission denied");
    const auto failed = sources.resolve("java.lang.Tool");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "mods/Tool.java: Permission denied");
    // The failure is final, not another wait.
    EXPECT_FALSE(failed.error().isPending());

    // A path missing from the catalogue fails at once, without waiting for a read.
    EXPECT_EQ(sources.read("mods/Nothing.java").error().message(), "Asset missing: mods/Nothing.java");
    // A path that climbs out of the game folder is rejected.
    EXPECT_EQ(sources.read("../outside.java").error().message(), "Invalid relative asset path");
}

TEST(ClassSources, DecodesSourcesAsUtf8) {
    // Each bad sequence becomes U+FFFD, encoded as EF BF BD. A broken prefix gives one
    // replacement, while an overlong form, a surrogate or a value past U+10FFFF gives one per
    // byte.
    const std::vector<std::pair<Bytes8, std::string>> cases = {
        {bytesOf("plain"), "plain"},
        {{0xEF, 0xBB, 0xBF, 'a'}, "a"},                                // byte order mark dropped
        {{'c', 0xC3, 0xA9, 'd'}, "c\xC3\xA9" "d"},                     // two-byte letter kept
        {{0xF0, 0x9F, 0x9A, 0x97}, "\xF0\x9F\x9A\x97"},                 // four-byte kept
        {{'a', 0xFF, 'b'}, "a\xEF\xBF\xBD" "b"},                        // invalid byte
        {{'a', 0xC3}, "a\xEF\xBF\xBD"},                                 // truncated at the end
        {{0xE2, 0x82, 'x'}, "\xEF\xBF\xBD" "x"},                        // one replacement for a broken prefix
        {{0xC0, 0xAF}, "\xEF\xBF\xBD\xEF\xBF\xBD"},                     // overlong form
        {{0xED, 0xA0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},   // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(decodeSourceText(bytes), expected);
    }
}

// The shape of the game's decompiled String class where the edits apply.
constexpr std::string_view kDecompiledString = R"(package java.lang;

public class String {
    public static String getParams(Vector arg0) {
        String local1;
        int local3;
        return local1 + arg0;
    }

    public String trim(int arg0) {
        Vector local2 = scanf();
        String local3;
        return "{" + local3;
    }

    public String trim(String arg0) {
        Vector local2 = scanf();
        String local3;
    }

    public static String timeToString(float arg0, int arg1) {
        String local2;
        Point local3;
        int local3;
        int local4;
        int local4;
        local2 = local2 + arg0 + "s" + arg01;
        return local2 + arg0;
    }

    public static String timeToAlphaString(float arg0) {
        String local2;
        return "" + arg0;
    }
}
)";

// The expected output. In getParams and trim(int) the first String local gets = "". trim(String),
// which has no return, is left alone. In timeToString the String local gets = "", the first int
// declared under each name gets = 0 while its duplicate does not, and each bare arg0 becomes
// Float.toString(arg0, "%0.3f") while arg01 stays. timeToAlphaString is unchanged.
constexpr std::string_view kEditedString = R"(package java.lang;

public class String {
    public static String getParams(Vector arg0) {
        String local1 = "";
        int local3;
        return local1 + arg0;
    }

    public String trim(int arg0) {
        Vector local2 = scanf();
        String local3 = "";
        return "{" + local3;
    }

    public String trim(String arg0) {
        Vector local2 = scanf();
        String local3;
    }

    public static String timeToString(float arg0, int arg1) {
        String local2 = "";
        Point local3;
        int local3 = 0;
        int local4 = 0;
        int local4;
        local2 = local2 + Float.toString(arg0, "%0.3f") + "s" + arg01;
        return local2 + Float.toString(arg0, "%0.3f");
    }

    public static String timeToAlphaString(float arg0) {
        String local2;
        return "" + arg0;
    }
}
)";

TEST(ClassSources, EditsTheDecompiledStringClassOnly) {
    // The edit is a pure text function, checked here on its own.
    EXPECT_EQ(editDecompiledString(std::string(kDecompiledString)), kEditedString);

    GameFolder folder;
    folder.source("System/Scripts/Lang/Decompiled/STRING.java", kDecompiledString);
    folder.source("mods/String.java", kDecompiledString);
    const auto string = folder.resolve("java.lang.String");
    ASSERT_TRUE(string && *string);
    EXPECT_EQ(*(*string)->text, kEditedString);

    ClassSources& sources = *folder.sources;
    // Reads the other copy directly, through a reader that serves the map.
    const auto other = completeSourceLookup<std::shared_ptr<const std::string>>(
        sources, [&](const std::string& path) -> Result<Bytes8> { return folder.files.at(path); },
        [&] { return sources.read("mods/String.java"); });
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(**other, kDecompiledString);

    // A first statement that is something else stays as it is.
    const std::string moved = "String getParams(Vector arg0) {\n    int x;\n    String local1;\n}\n";
    // The edits only apply where the String local is the body's first statement.
    EXPECT_EQ(editDecompiledString(moved), moved);
}

}  // namespace
}  // namespace velk::script
