// velk-tool java on source files and on a small game folder written by the
// test: reports and the result on standard output, failures last on
// standard error with exit status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/velk-tool/command_test_support.h"

namespace velk::tool {

int runJava(Arguments arguments);

namespace {

namespace fs = std::filesystem;

using Outcome = CommandOutcome;

Outcome runTool(const std::vector<std::string>& words) { return runCommand(runJava, words); }

TEST(JavaCommand, RunsAStaticMethodOfAFileOrAGameFolder) {
    const fs::path root = fs::path(::testing::TempDir()) / "java-command";
    fs::remove_all(root);
    writeText(root / "Hello.java", R"(class Hello {
    static String greet() { System.log("rounded " + Math.round(2.6)); return "token " + "a,b,,c".token(2, ","); }
    static int broken() { return 1 / 0; }
    static void quiet() { System.log("quiet"); }
    static void early() { return; }
    static Object nothing() { }
})");
    const fs::path game = root / "game";
    writeText(game / "sl/scripts/game/src/Start.java", R"(package java.game;
import java.lang.*;
public class Start {
    public static String run() { Helper h = new Helper(); return h.name() + " " + Integer.toHexString(255); }
})");
    writeText(game / "sl/scripts/game/src/Helper.java",
              "package java.game;\npublic class Helper { public String name() { return \"helper\"; } }\n");
    // A chassis that is no game object yet: its natives are there and refuse it.
    writeText(game / "sl/scripts/game/parts/bodypart/src/Chassis.java", R"(package java.game.parts.bodypart;
public class Chassis {
    public native void setMileage(float miles);
    public static void drive() { Chassis c = new Chassis(); c.setMileage(3); }
})");
    writeText(game / "sl/scripts/game/src/Lost.java",
              "package java.game;\nimport java.nowhere.Thing;\npublic class Lost { public static int run() { return 1; } }\n");

    const std::string hello = (root / "Hello.java").string();
    const struct {
        std::vector<std::string> words;
        Outcome expected;
    } cases[] = {
        {{hello, "Hello.greet"}, {0, "[info] rounded 3\n=> token c\n", ""}},
        {{hello, "Hello.broken"}, {1, "", "Hello.broken (source line 3): Java integer division by zero\n"}},
        // A void method gives void, whether it ends or returns without a
        // value; a method with a result type that ends without one gives
        // that type's default.
        {{hello, "Hello.quiet"}, {0, "[info] quiet\n=> void\n", ""}},
        {{hello, "Hello.early"}, {0, "=> void\n", ""}},
        {{hello, "Hello.nothing"}, {0, "=> null\n", ""}},
        {{hello, "greet"}, {1, "", "Expected Class.method, got greet\n"}},
        {{"--game", game.string(), "java.game.Start.run"}, {0, "=> helper ff\n", ""}},
        {{"--game", game.string(), "java.game.parts.bodypart.Chassis.drive"},
         {1, "", "Chassis.drive (source line 4): ResourceRef has no native handle: Chassis\n"}},
        {{"--game", game.string(), "java.game.Lost.run"},
         {1, "", "Java import unresolved: java.nowhere.Thing from java.game.Lost\n"}},
        {{"--game", (root / "absent").string(), "java.game.Start.run"},
         {1, "", "Not a folder: " + (root / "absent").string() + "\n"}},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runTool(c.words);
        EXPECT_EQ(outcome.status, c.expected.status) << c.words.back();
        EXPECT_EQ(outcome.out, c.expected.out) << c.words.back();
        EXPECT_EQ(outcome.err, c.expected.err) << c.words.back();
    }
}

}  // namespace
}  // namespace velk::tool
