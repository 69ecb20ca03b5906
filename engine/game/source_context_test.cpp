/*
 * Checks withSourceContext and lineOf against a fixed ScriptSourceFinder that serves two in-memory
 * script files. FixedSources answers every lookup from maps that each test fills, and demoSources
 * builds Init (CRLF line ends) and Garage (LF line ends) under both their simple and full class
 * names. The tests expect a message to gain the failing file and line, then a native declaration
 * found through the class's ancestors, and to come back unchanged whenever a piece cannot be
 * found.
 */
#include "engine/game/source_context.h"

#include <gtest/gtest.h>

#include <map>

namespace velk::game {
namespace {

// Sources by full class name and by simple name, as a loaded runtime would give them.
class FixedSources final : public ScriptSourceFinder {
public:
    // Keyed by names such as "java.game.Garage"; the std::less<> comparator lets string_view keys
    // be looked up without building a std::string.
    std::map<std::string, ScriptSource, std::less<>> byFullName;
    // Keyed by the bare class name that a stack frame such as "Garage.close" uses.
    std::map<std::string, ScriptSource, std::less<>> bySimpleName;

    std::optional<ScriptSource> classSource(std::string_view fullName) override { return find(byFullName, fullName); }
    std::optional<ScriptSource> sourceOfSimpleName(std::string_view simpleName) override {
        return find(bySimpleName, simpleName);
    }
    // Child full name to parent full name; a class without an entry has no parent, which ends a
    // walk up its lineage.
    std::map<std::string, std::string, std::less<>> parents;
    std::optional<std::string> parentOf(std::string_view fullName) override {
        const auto found = parents.find(fullName);
        return found == parents.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

private:
    // Shared lookup for both source maps: an absent key gives nullopt, a present one a copy of the
    // ScriptSource, whose text stays shared.
    static std::optional<ScriptSource> find(const std::map<std::string, ScriptSource, std::less<>>& in,
                                            std::string_view key) {
        const auto found = in.find(key);
        return found == in.end() ? std::nullopt : std::optional<ScriptSource>(found->second);
    }
};

// Wraps the text in a shared const string, the form ScriptSource holds.
ScriptSource source(std::string path, std::string text) {
    return ScriptSource{std::move(path), std::make_shared<const std::string>(std::move(text))};
}

FixedSources demoSources() {
    FixedSources sources;
    const ScriptSource init = source("sl/scripts/game/src/Init.java",
                                     "package java.game;\r\n"
                                     "public class Init\r\n"
                                     "{\r\n"
                                     "\tpublic Init( int mode )\r\n"
                                     "\t{\r\n"
                                     "\t\tGarage g = new Garage();\r\n"
                                     "\t\tg.open( mode );\r\n"
                                     "\t}\r\n"
                                     "}\r\n");
    const ScriptSource garage = source("sl/scripts/game/src/Garage.java",
                                       "package java.game;\n"
                                       "public class Garage\n"
                                       "{\n"
                                       "\t// Looks alike but is not the word: natively( open( x ) )\n"
                                       "\tpublic native int reopen( int door );\n"
                                       "\tpublic native int open( int door );\n"
                                       "\tpublic void close() { int z = 1 / 0; }\n"
                                       "}\n");
    // Both maps share the same two sources, so a frame's simple name and a native message's full
    // name reach the same text.
    sources.bySimpleName = {{"Init", init}, {"Garage", garage}};
    sources.byFullName = {{"java.game.Init", init}, {"java.game.Garage", garage}};
    return sources;
}

TEST(SourceContext, AddsTheFailingLineAndTheNativeDeclarationInThatOrder) {
    FixedSources sources = demoSources();
    struct Case {
        std::string message;
        std::string expected;
    };
    // Each case pairs a whole message with the whole expected result, its parts joined by "\n".
    const Case cases[] = {
        // The last "(source line n)" counts: the innermost frame is named first.
        {"Garage.close (source line 7): Init.<init> (source line 6): Division by zero",
         "Garage.close (source line 7): Init.<init> (source line 6): Division by zero\n"
         "sl/scripts/game/src/Init.java:6\n"
         "> Garage g = new Garage();"},
        // A missing native: the failing line, then the declaration (the first line with the
        // word "native" followed by the method's call, not a comment mentioning "natively").
        {"Init.<init> (source line 7): Java native implementation missing: java.game.Garage.open(int)",
         "Init.<init> (source line 7): Java native implementation missing: java.game.Garage.open(int)\n"
         "sl/scripts/game/src/Init.java:7\n"
         "> g.open( mode );\n"
         "Native declaration: sl/scripts/game/src/Garage.java:6\n"
         "> public native int open( int door );"},
        // A field initializer names its method "<fields>".
        {"Garage.<fields> (source line 3): boom", "Garage.<fields> (source line 3): boom\n"
                                                   "sl/scripts/game/src/Garage.java:3\n"
                                                   "> {"},
    };
    // Streaming the message names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(withSourceContext(c.message, sources), c.expected) << c.message;
}

TEST(SourceContext, AnInheritedNativeIsFoundWhereAnAncestorDeclaresIt) {
    FixedSources sources = demoSources();
    sources.byFullName["java.game.Shed"] = source("sl/scripts/game/src/Shed.java",
                                                   "package java.game;\npublic class Shed extends Garage {}\n");
    // Shed declares no open, so the declaration is expected from Garage, its parent;
    // java.lang.Object has neither a source nor a parent entry here.
    sources.parents = {{"java.game.Shed", "java.game.Garage"}, {"java.game.Garage", "java.lang.Object"}};
    EXPECT_EQ(withSourceContext("Java native implementation missing: java.game.Shed.open(int)", sources),
              "Java native implementation missing: java.game.Shed.open(int)\n"
              "Native declaration: sl/scripts/game/src/Garage.java:6\n"
              "> public native int open( int door );");
    // A lineage that loops ends.
    sources.parents["java.game.Garage"] = "java.game.Shed";
    // With Shed and Garage now each other's parent and shut declared in neither, the call must
    // still return, giving the message back unchanged.
    EXPECT_EQ(withSourceContext("Java native implementation missing: java.game.Shed.shut(int)", sources),
              "Java native implementation missing: java.game.Shed.shut(int)");
}

TEST(SourceContext, LeavesOutWhatItCannotFind) {
    FixedSources sources = demoSources();
    // Each message must come back exactly as given: the import message has no frame or native
    // part, Init.java has fewer than 40 lines, Nowhere has no source, close has a body instead of
    // a native declaration, and "x" is no number.
    const std::string unchanged[] = {
        "Java import unresolved: java.game.Nowhere",
        // A line past the end of the file, an unknown class, a class without source.
        "Init.<init> (source line 40): boom",
        "Nowhere.run (source line 2): boom",
        "Java native implementation missing: java.game.Nowhere.open(int)",
        // Declared nowhere as native.
        "Java native implementation missing: java.game.Garage.close()",
        "Init.<init> (source line x): not a line number",
    };
    for (const std::string& message : unchanged) EXPECT_EQ(withSourceContext(message, sources), message);
}

TEST(SourceContext, LinesCountFromOneWhateverTheLineEnds) {
    EXPECT_EQ(lineOf("a\r\nb\nc", 2), "b");
    EXPECT_EQ(lineOf("a\r\nb\nc", 3), "c");
    EXPECT_EQ(lineOf("a\r\nb\nc", 1), "a");
    EXPECT_FALSE(lineOf("a\nb", 0));
    EXPECT_FALSE(lineOf("a\nb", 3));
}

}  // namespace
}  // namespace velk::game
