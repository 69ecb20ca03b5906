// velk-tool run on small game folders written by the test: the console on
// standard output, the clock limits, the until-text stop, start-up failures
// last on standard error with exit status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/velk-tool/command_test_support.h"

namespace velk::tool {

int runGame(Arguments arguments);

namespace {

namespace fs = std::filesystem;

using Outcome = CommandOutcome;

Outcome runTool(const std::vector<std::string>& words) { return runCommand(runGame, words); }

// A game whose Init starts a thread that reports every second of game time.
fs::path tickingGame(const fs::path& root) {
    writeText(root / "sl/scripts/game/src/Init.java", R"(package java.game;
import java.lang.*;
public class Init
{
	public Init( int mode )
	{
		Clock clock = new Clock();
		clock.start();
	}
}
)");
    writeText(root / "sl/scripts/game/src/Clock.java", R"(package java.game;
import java.lang.*;
public class Clock extends Thread
{
	public void run()
	{
		for( int second = 1; second < 100; second++ )
		{
			sleep( 1000.0 );
			System.log( "second " + second );
		}
	}
}
)");
    writeText(root / "system/scripts/lang/src/Thread.java", R"(package java.lang;
public class Thread
{
	public native void start();
	public native void sleep( float ms );
	public void run()
	{
	}
}
)");
    return root;
}

std::string consoleUpTo(int seconds) {
    std::string text = "[info] Entry: sl/scripts/game/src/Init.java \u2192 new Init(0)\n[info] Init.java completed\n";
    for (int second = 1; second <= seconds; ++second) text += "[info] second " + std::to_string(second) + "\n";
    return text;
}

TEST(RunCommand, RunsStartUpAndTheClockForTheTimeOrUntilTheText) {
    const fs::path root = fs::path(::testing::TempDir()) / "run-command";
    fs::remove_all(root);
    const std::string game = tickingGame(root / "ticking").string();
    writeText(root / "broken/sl/scripts/game/src/Init.java",
              "package java.game;\npublic class Init\n{\n\tpublic Init( int mode )\n\t{\n\t\tint x = mode / 0;\n\t}\n}\n");
    const std::string broken = (root / "broken").string();
    const std::string brokenError = "Init.Init (source line 6): Java integer division by zero\n"
                                    "sl/scripts/game/src/Init.java:6\n"
                                    "> int x = mode / 0;";
    const std::string usage = "usage: velk-tool run --game DIR [--seconds N] [--until-text TEXT] [--changes]\n";

    const struct {
        std::vector<std::string> words;
        Outcome expected;
    } cases[] = {
        // Ten seconds unless told.
        {{"--game", game}, {0, consoleUpTo(10), ""}},
        {{"--game", game, "--seconds", "2.5"}, {0, consoleUpTo(2), ""}},
        {{"--game", game, "--seconds", "0"}, {0, consoleUpTo(0), ""}},
        // The run stops at the batch with the line that contains the text.
        {{"--game", game, "--until-text", "second 3"}, {0, consoleUpTo(3), ""}},
        {{"--game", game, "--until-text", "Init.java completed", "--seconds", "30"}, {0, consoleUpTo(0), ""}},
        // A failed start-up: the console, then the error last on stderr.
        {{"--game", broken, "--seconds", "1"},
         {1, "[info] Entry: sl/scripts/game/src/Init.java \u2192 new Init(0)\n[error] " + brokenError + "\n",
          brokenError + "\n"}},
        {{"--game", (root / "absent").string()}, {1, "", "Not a folder: " + (root / "absent").string() + "\n"}},
        {{"--game", game, "--seconds", "soon"}, {1, "", "Invalid --seconds: soon\n"}},
        {{"--game", game, "--seconds", "-1"}, {1, "", "Invalid --seconds: -1\n"}},
        {{"--seconds", "1"}, {1, "", usage}},
        {{"--game", game, "--until-text"}, {1, "", usage}},
    };
    for (const auto& c : cases) {
        const Outcome got = runTool(c.words);
        EXPECT_EQ(got.status, c.expected.status) << c.words.back();
        EXPECT_EQ(got.out, c.expected.out) << c.words.back();
        EXPECT_EQ(got.err, c.expected.err) << c.words.back();
    }
}

}  // namespace
}  // namespace velk::tool
