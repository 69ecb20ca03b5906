// Resource scripts: loading a resource's class once per (pack, name), the
// hashed name of a second class with the same full name, the context pack,
// and the text helpers behind them.
#include "engine/script/objects/resource_scripts.h"

#include <gtest/gtest.h>

#include <format>
#include <map>

#include "engine/data/rpak_writer.h"
#include "engine/script/game_class_sources.h"
#include "engine/script/java_runtime.h"

namespace velk::script {
namespace {

// Copies the characters as bytes, with no terminator.
std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The same full class name from two cars' folders, telling which one it is.
std::string partSource(std::string_view who, std::string_view extra = "") {
    // Braces are doubled for std::format. `who` becomes the return value of who(), and `extra` is
    // inserted as member text. copy() constructs its own class, which lets the tests check that
    // constructions are renamed.
    return std::format(R"java(package java.game.parts;
public class Part {{
    public int type;
    public Part(int t) {{ type = t; }}
    public String who() {{ return "{}"; }}
    public Part copy() {{ return new Part(type + 1); }}
    {}
}}
)java",
                       who, extra);
}

// Builds a catalogue from the file map and class sources whose fetcher serves that map and logs
// every path it is asked for. It then builds a runtime and a loader over them.
struct ScriptWorld {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::unique_ptr<ResourceStore> store;
    std::unique_ptr<GameClassSources> sources;
    std::unique_ptr<JavaRuntime> runtime;
    std::unique_ptr<GameResourceScripts> loader;
    std::vector<std::string> reads;

    explicit ScriptWorld(std::map<std::string, std::vector<std::uint8_t>> given) : files(std::move(given)) {
        std::vector<CatalogueRecord> records;
        // Each record carries the file's byte size.
        for (const auto& [path, bytes] : files) records.push_back(CatalogueRecord{path, bytes.size()});
        store = std::make_unique<ResourceStore>(GameCatalogue(records));
        sources = std::make_unique<GameClassSources>(
            *store, [this](const std::string& path, std::function<void(Result<std::vector<std::uint8_t>>)> done) {
                reads.push_back(path);
                auto found = files.find(path);
                if (found == files.end()) return done(fail("Asset missing: " + path));
                done(found->second);
            });
        RuntimeOptions options;
        options.sources = sources.get();
        runtime = std::make_unique<JavaRuntime>(std::move(options));
        loader = std::make_unique<GameResourceScripts>(*sources, *runtime);
    }

    // If the callback has not run by the time load returns, the result is the "not finished"
    // failure.
    Result<ResourceScriptClass> load(std::string pack, std::string name) {
        std::optional<Result<ResourceScriptClass>> out;
        loader->load(std::move(pack), std::move(name), [&](Result<ResourceScriptClass> result) { out = result; });
        if (!out) return fail("not finished");
        return *out;
    }

    // Always constructs with one int argument, so it relies on the int constructor, then calls a
    // no-argument method and returns its text.
    std::string call(std::string_view className, std::string_view method, int argument = 0) {
        auto object = runtime->construct(className, {JavaValue::integer(argument)});
        if (!object) return "error: " + object.error().message();
        auto result = runtime->invoke(*object, method, {});
        if (!result) return "error: " + result.error().message();
        return java::concatText(*result);
    }
};

// Cars a and b share the full class name. Car c has only unparsable bytes as its .class file, with
// a src/ sibling beside it. Car d declares no package.
std::map<std::string, std::vector<std::uint8_t>> twoCars() {
    return {
        {"cars/a.rpk", writeRpak(RpakDraft{})},
        {"cars/b.rpk", writeRpak(RpakDraft{})},
        {"cars/a/part/Part.java", bytesOf(partSource("a"))},
        {"cars/b/part/Part.java", bytesOf(partSource("b"))},
        {"cars/c/part/Part.class", bytesOf("not a compiled class")},
        {"cars/c/part/src/Part.java", bytesOf(partSource("c"))},
        {"cars/d/part/Part.java", bytesOf("public class Part { }")},
    };
}

// The second load comes from another path with the same full name and gets the hashed name. The
// expected hash is taken over the lower-case spelling of its path.
TEST(ResourceScripts, ASecondClassOfTheSameFullNameTakesTheHashedName) {
    ScriptWorld world(twoCars());
    auto first = world.load("cars/a.rpk", "cars/a/part/Part.java");
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->className, "java.game.parts.Part");
    EXPECT_TRUE(first->intConstructor);
    auto second = world.load("cars.b", "cars/b/part/Part.java");
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_EQ(second->className, std::format("java.game.parts.Part_{:x}", fnv1aUtf16("cars/b/part/part.java")));
    EXPECT_EQ(second->className, "java.game.parts.Part_39564c37");
    EXPECT_TRUE(second->intConstructor);
    // Both load and stay apart, constructors and constructions included.
    EXPECT_EQ(world.call(first->className, "who"), "a");
    EXPECT_EQ(world.call(second->className, "who"), "b");
    // copy() on the renamed class yields an object of the renamed class, showing that "new Part("
    // inside it was rewritten.
    auto copied = world.runtime->invoke(*world.runtime->construct(second->className, {JavaValue::integer(4)}), "copy", {});
    ASSERT_TRUE(copied) << copied.error().message();
    EXPECT_EQ(copied->object()->className->text, second->className);
}

// A repeated load adds no reads.
TEST(ResourceScripts, EachPackAndNameLoadsOnceAndACompiledPathPrefersItsSource) {
    ScriptWorld world(twoCars());
    ASSERT_TRUE(world.load("cars/a.rpk", "cars/a/part/Part.java"));
    const std::size_t reads = world.reads.size();
    auto again = world.load("cars/a.rpk", "cars/a/part/Part.java");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->className, "java.game.parts.Part");
    EXPECT_EQ(world.reads.size(), reads);
    // The sibling source is used instead of the unparsable .class, and its path is reported. Car a
    // already supplied java.game.parts.Part, so this class takes a hashed name.
    auto compiled = world.load("cars/a.rpk", "cars/c/part/Part.class");
    ASSERT_TRUE(compiled) << compiled.error().message();
    EXPECT_EQ(compiled->path, "cars/c/part/src/Part.java");
    EXPECT_EQ(world.call(compiled->className, "who"), "c");
}

// Each failure carries its own message, nothing is cached, and a later good load still succeeds.
TEST(ResourceScripts, MissingSourcesAndPackagesFailWithTheirMessages) {
    ScriptWorld world(twoCars());
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"cars/x/Nothing.java", "Resource Java source missing: cars/x/Nothing.java"},
        {"java.game.parts.Nowhere", "Resource Java source missing: java.game.parts.Nowhere"},
        {"cars/d/part/Part.java", "Resource Java package missing: cars/d/part/Part.java"},
    };
    for (const Case& c : cases) {
        auto loaded = world.load("cars/a.rpk", c.name);
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error().message(), c.expected);
    }
    // Later loads still work.
    EXPECT_TRUE(world.load("cars/a.rpk", "cars/a/part/Part.java"));
}

// "é" is one UTF-16 code unit; U+1F600 becomes a surrogate pair and so feeds two.
TEST(ResourceScripts, Fnv1aRunsOverUtf16CodeUnits) {
    EXPECT_EQ(fnv1aUtf16(""), 2166136261u);
    EXPECT_EQ(fnv1aUtf16("a"), 0xe40c292cu);
    EXPECT_EQ(fnv1aUtf16("\xC3\xA9"), 0x6c0b6c44u);          // é: one code unit
    EXPECT_EQ(fnv1aUtf16("\xF0\x9F\x98\x80"), 0xcb31c4b8u);  // U+1F600: two code units
}

// "Partner", "Part make()" (no "(" after the name), the string literal and "PartList" all stay as
// they are. An interface declaration gives nothing. Only a single-int constructor counts.
TEST(ResourceScripts, RenamingRewritesTheDeclarationAndCallsOnly) {
    const std::string source =
        "class Partner {} class Part extends Base { Part(int a) {} Part make() { return new Part(1); } "
        "String name = \"Part\"; PartList list; }";
    auto renamed = renameSourceClass(source, "Part", "Part_1f");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed,
              "class Partner {} class Part_1f extends Base { Part_1f(int a) {} Part make() { return new Part_1f(1); } "
              "String name = \"Part\"; PartList list; }");
    EXPECT_EQ(renameSourceClass("interface Part {}", "Part", "X"), std::nullopt);
    EXPECT_TRUE(declaresIntConstructor("package p; class A { A(int x) {} }", "A"));
    EXPECT_FALSE(declaresIntConstructor("package p; class A { A(float x) {} A(int x, int y) {} }", "A"));
    EXPECT_EQ(declaredPackage("package java.game.parts; class A {}"), "java.game.parts");
    EXPECT_EQ(declaredPackage("class A {}"), std::nullopt);
}

}  // namespace
}  // namespace velk::script
