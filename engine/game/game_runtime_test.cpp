/*
 * Runs a GameRuntime over a game folder held in memory and checks what its change batches show.
 * MemoryGame builds a catalogue and resource store from its file map when start() is called, then
 * creates the runtime. Reads either answer at once or wait in FileRequests until the test provides
 * or fails them. It starts the game and collects the console lines of every batch it takes. Each
 * test supplies Java sources as a game would declare them, then moves the simulated clock with
 * advance() or advanceTo(). It then checks the state, the console order, skipped ticks, scene
 * builds, input, the camera and OSD records. Files and flags must be set before start(), and
 * console lines only accumulate through take().
 */
#include "engine/game/game_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/data/rpak_writer.h"
#include "engine/game/file_requests.h"
#include "engine/script/java_runtime.h"
#include "engine/script/objects/object_store.h"
#include "engine/ui/input_system.h"
#include "engine/ui/osd_layer.h"

namespace velk::game {
namespace {

using java::intern;
using java::JavaValue;

// The engine's handle classes as a game declares them, enough for these tests.
constexpr std::string_view kGameRef = R"java(package java.util.resource;
public class GameRef extends ResourceRef
{
	public native void setFlags( int flags );
}
)java";
// The base handle: its id() and set() natives are what the scripts use to give a reference an id,
// as font.set( 37 ) and map.set( mapId ) do below.
constexpr std::string_view kResourceRef = R"java(package java.util.resource;
public class ResourceRef
{
	public native int id();
	public native void set( int id );
}
)java";
// The natives that script objects extending GameType call from their constructors: make the native
// instance, register a callback, set an event mask and add a timer with a parameter that comes
// back in handleEvent.
constexpr std::string_view kGameType = R"java(package java.lang;
import java.util.resource.*;
public class GameType extends GameRef
{
	public native void createNativeInstance();
	public native void registerCallback( int kind );
	public native void setEventMask( int mask );
	public native void addTimer( float seconds, int parameter );
	public native void createNativeInstance( GameRef parent, int typeId, String params, String alias );
}
)java";

// A game folder in memory whose reads answer at once, or wait for the test.
class MemoryGame {
public:
    // Keyed by catalogue path. start() records each path with its size in the catalogue, while the
    // immediate fetcher looks paths up here whenever it is called.
    std::map<std::string, std::string> files;
    // When true, every read goes through the FileRequests fetcher and stays pending until the test
    // calls requests.provide() or requests.fail(); otherwise the lambda in start() answers inside
    // the call.
    bool deferReads = false;
    bool readScriptsAhead = false;
    FileRequests requests;
    // Built from every taken batch's console in arrival order. lines keeps the same entries with
    // their timestamps, which the timer test reads.
    std::vector<std::string> console;  // "[level] message", every line taken so far
    std::vector<ConsoleLine> lines;

    MemoryGame& add(std::string path, std::string_view text) {
        files[std::move(path)] = std::string(text);
        return *this;
    }
    // Binary packs such as harborPack() are kept as strings of the same bytes, so one map serves
    // sources and packs alike.
    MemoryGame& add(std::string path, const std::vector<std::uint8_t>& bytes) {
        return add(std::move(path), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // The three handle classes at their system paths; any test whose scripts extend GameType or
    // use GameRef needs them.
    MemoryGame& withHandles() {
        return add("system/scripts/util/resource/src/ResourceRef.java", kResourceRef)
            .add("system/scripts/util/resource/src/GameRef.java", kGameRef)
            .add("system/scripts/lang/src/GameType.java", kGameType);
    }

    // Builds the store from the current files, chooses the fetcher, then creates and starts the
    // runtime and takes the first batch. With immediate reads start-up can finish inside this
    // call, so the console already holds Init's lines when it returns.
    GameRuntime& start() {
        std::vector<CatalogueRecord> records;
        for (const auto& [path, text] : files) records.push_back({path, text.size()});
        store = std::make_unique<ResourceStore>(GameCatalogue(records));
        script::FileFetcher fetch = requests.fetcher();
        if (!deferReads) {
            // Answers synchronously: a path that is not in the map gets an error, any other path
            // gets its bytes copied out of the string.
            fetch = [this](const std::string& path, auto done) {
                const auto found = files.find(path);
                if (found == files.end()) return done(std::unexpected(Error("no such file " + path)));
                done(std::vector<std::uint8_t>(found->second.begin(), found->second.end()));
            };
        }
        // The setup gives no scene builder and no audio, so the runtime falls back to reporting
        // scene requests in the batch and to sound of its own.
        auto made = GameRuntime::create(GameSetup{.store = store.get(), .files = &fileSystem, .fetch = fetch, .readScriptsAhead = readScriptsAhead});
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message());
        game = std::move(*made);
        game->start();
        take();
        return *game;
    }

    // Drains what changed since the last take and appends its console lines in order, so repeated
    // takes never duplicate a line.
    ChangeBatch take() {
        ChangeBatch batch = game->takeChanges();
        for (const ConsoleLine& line : batch.console) {
            console.push_back("[" + line.level + "] " + line.message);
            lines.push_back(line);
        }
        return batch;
    }
    void advance(double toMs) {
        game->advanceTo(toMs);
        take();
    }
    // The loading screen object the engine made, as the scripts see it.
    java::JavaObject* loadingScreen() {
        // The static field loadingScreen of java.game.Frontend, as the engine set it. The result
        // is null when the field cannot be read.
        auto value = game->scripts().get(JavaValue::classValue(intern("java.game.Frontend")), "loadingScreen");
        return value ? value->object() : nullptr;
    }

    std::unique_ptr<ResourceStore> store;
    VirtualFileSystem fileSystem;
    std::unique_ptr<GameRuntime> game;
};

// With no render Frontend shipped, both SFX constants read as 0. LoadingScreen.show has no real
// native here, so it produces a host stub line at level "native".
constexpr std::string_view kPlainInit = R"java(package java.game;
import java.lang.*;
public class Init
{
	public Init( int mode )
	{
		System.log( "sfx " + Frontend.SFX_OK + " " + Frontend.SFX_MENU_SELECT );
		LoadingScreen.show( null, 0 );
		System.log( "mode " + mode );
	}
}
)java";

// Without the loading-screen classes the mode is Plain and Init runs to its end inside start().
// The console then holds the entry report, Init's own lines with the stub between them, and the
// completion line.
TEST(GameRuntime, PlainStartUpRunsInitAlone) {
    MemoryGame memory;
    memory.add("sl/scripts/game/src/Init.java", kPlainInit);
    GameRuntime& game = memory.start();
    EXPECT_EQ(game.mode(), StartMode::Plain);
    EXPECT_EQ(game.state(), GameState::Running);
    EXPECT_EQ(memory.console, (std::vector<std::string>{
                                  "[info] Entry: sl/scripts/game/src/Init.java \u2192 new Init(0)",
                                  "[info] sfx 0 0",
                                  "[native] Host stub: java.game.LoadingScreen.show(ResourceRef, int)",
                                  "[info] mode 0",
                                  "[info] Init.java completed",
                              }));
    EXPECT_FALSE(game.error());
}

// The constructor's log never shows in the expected console, because the engine makes the object
// without running it. run() waits one render frame per loop while loading goes on and counts the
// frames.
constexpr std::string_view kLoadingScreen = R"java(package java.render;
import java.lang.*;
public class LoadingScreen
{
	public int	init;
	public Object	loadingDialog;

	public LoadingScreen()
	{
		System.log( "the engine makes this object without its constructor" );
	}

	public void run()
	{
		int frames = 0;
		while( System.isLoading() )
		{
			Frontend.render.wait();
			frames++;
		}
		System.log( "loading screen: " + frames + " frames, init " + init );
	}
}
)java";

// setFonts sets SFX_OK to 7 and largeFont to 3. Init logs "sfx 7, font 3", which shows that
// start-up runs setFonts before it constructs Init.
constexpr std::string_view kRenderFrontend = R"java(package java.render;
import java.lang.*;
public class Frontend
{
	public static int	SFX_OK;
	public static int	largeFont;

	public static void setFonts()
	{
		SFX_OK = 7;
		largeFont = 3;
	}
}
)java";

constexpr std::string_view kGfxEngine = R"java(package java.render;
public class GfxEngine
{
	public native void flush();
}
)java";

// Sleeps past two tick periods, then ends the loading so that the loading screen's loop can
// finish.
constexpr std::string_view kLoadingInit = R"java(package java.game;
import java.lang.*;
public class Init
{
	public Init( int mode )
	{
		System.log( "init: sfx " + Frontend.SFX_OK + ", font " + Frontend.largeFont );
		Thread.sleep( 120.0 );
		System.log( "init: slept" );
		System.isLoadingReset();
	}
}
)java";

// Shipping LoadingScreen selects the LoadingScreen mode. Init sleeps, so start() returns with the
// state still Starting, and only advancing the clock lets start-up complete.
TEST(GameRuntime, LoadingScreenRunsBesideInitWokenByTheOsdTick) {
    MemoryGame memory;
    memory.add("sl/scripts/game/src/Init.java", kLoadingInit)
        .add("system/scripts/render/src/LoadingScreen.java", kLoadingScreen)
        .add("system/scripts/render/src/Frontend.java", kRenderFrontend)
        .add("system/scripts/render/src/GfxEngine.java", kGfxEngine);
    GameRuntime& game = memory.start();
    EXPECT_EQ(game.mode(), StartMode::LoadingScreen);
    EXPECT_EQ(game.state(), GameState::Starting);
    memory.advance(1000);
    EXPECT_EQ(game.state(), GameState::Running);
    // The loading screen woke on every 50 ms tick while Init slept (at 50 and
    // 100 ms), and once more after Init ended the loading.
    EXPECT_EQ(memory.console, (std::vector<std::string>{
                                  "[info] Entry: sl/scripts/game/src/Init.java \u2192 new Init(0)",
                                  "[info] init: sfx 7, font 3",
                                  "[info] init: slept",
                                  "[info] Init.java completed",
                                  "[info] loading screen: 3 frames, init 0",
                              }));
}

TEST(GameRuntime, AStartUpErrorShowsTheFailingSourceLine) {
    MemoryGame memory;
    memory.add("sl/scripts/game/src/Init.java", "package java.game;\r\n"
                                                "public class Init\r\n"
                                                "{\r\n"
                                                "\tpublic Init( int mode )\r\n"
                                                "\t{\r\n"
                                                "\t\tint[] a = new int[1];\r\n"
                                                "\t\ta[3] = mode;\r\n"
                                                "\t}\r\n"
                                                "}\r\n");
    GameRuntime& game = memory.start();
    EXPECT_EQ(game.state(), GameState::Failed);
    ASSERT_TRUE(game.error());
    EXPECT_TRUE(game.error()->starts_with("Init.Init (source line 7): Invalid Java array index")) << *game.error();
    EXPECT_TRUE(game.error()->ends_with("\nsl/scripts/game/src/Init.java:7\n> a[3] = mode;")) << *game.error();
    // The failure is also the last console line, at level error, and Init's completion line never
    // appears.
    EXPECT_EQ(memory.console.back(), "[error] " + *game.error());
    EXPECT_EQ(std::ranges::count(memory.console, "[info] Init.java completed"), 0);
}

// The native is declared in a system script but nothing registers it. The error names the missing
// implementation, the calling line in Init.java, and the declaration's own file and line.
TEST(GameRuntime, AMissingNativeNamesTheGamesDeclaration) {
    MemoryGame memory;
    memory.add("sl/scripts/game/src/Init.java", "package java.game;\n"
                                                "public class Init\n"
                                                "{\n"
                                                "\tpublic Init( int mode )\n"
                                                "\t{\n"
                                                "\t\tEngineLink.connect( mode );\n"
                                                "\t}\n"
                                                "}\n")
        .add("system/scripts/game/src/EngineLink.java", "package java.game;\n"
                                                        "\n"
                                                        "public class EngineLink\n"
                                                        "{\n"
                                                        "\tpublic static native void connect( int mode );\n"
                                                        "}\n");
    GameRuntime& game = memory.start();
    ASSERT_TRUE(game.error());
    const std::string expectedEnd = "\nsl/scripts/game/src/Init.java:6\n"
                                    "> EngineLink.connect( mode );\n"
                                    "Native declaration: system/scripts/game/src/EngineLink.java:5\n"
                                    "> public static native void connect( int mode );";
    EXPECT_NE(game.error()->find("Java native implementation missing: java.game.EngineLink.connect("), std::string::npos)
        << *game.error();
    EXPECT_TRUE(game.error()->ends_with(expectedEnd)) << *game.error();
    // A failed start-up leaves the runtime running its ticks.
    memory.advance(500);
    EXPECT_EQ(game.state(), GameState::Failed);
}

// Makes Init itself the loading screen's loadingDialog, so the dialog counts as open and execution
// blocks once the input tick sees it. Loading is then ended.
constexpr std::string_view kTickedInit = R"java(package java.game;
import java.lang.*;
public class Init
{
	public static Player	player;

	public Init( int mode )
	{
		Frontend.loadingScreen.loadingDialog = this;
		player = new Player();
		System.isLoadingReset();
	}
}
)java";

// animate() counts frames. The 2 s timer carries parameter 5, and handleEvent logs it with the
// frame count, so the test can tell when the timer fired relative to the animate runs.
constexpr std::string_view kPlayer = R"java(package java.game;
import java.lang.*;
import java.util.resource.*;
public class Player extends GameType
{
	public int	frames;

	public Player()
	{
		createNativeInstance();
		setEventMask( 128 );
		registerCallback( 28 );
		addTimer( 2.0, 5 );
	}

	public void animate()
	{
		frames++;
	}

	public void handleEvent( GameRef source, int type, int parameter )
	{
		System.log( "timer " + parameter + " after " + frames + " frames" );
	}
}
)java";

TEST(GameRuntime, WhileTheLoadingDialogIsUpAnimateTicksAreSkippedAndTimersWait) {
    MemoryGame memory;
    memory.withHandles()
        .add("sl/scripts/game/src/Init.java", kTickedInit)
        .add("sl/scripts/game/src/Player.java", kPlayer)
        .add("system/scripts/render/src/LoadingScreen.java", kLoadingScreen)
        .add("system/scripts/render/src/Frontend.java", kRenderFrontend)
        .add("system/scripts/render/src/GfxEngine.java", kGfxEngine);
    GameRuntime& game = memory.start();
    ASSERT_EQ(game.state(), GameState::Running) << memory.console.back();
    auto frames = [&game] {
        auto player = game.scripts().get(JavaValue::classValue(intern("java.game.Init")), "player");
        return player ? game.scripts().get(*player, "frames").transform([](JavaValue v) { return int(v.number()); })
                            .value_or(-1)
                      : -1;
    };

    // Three seconds with the dialog up: blocked from the first input tick on.
    memory.advance(3000);
    EXPECT_TRUE(game.executionBlocked());
    EXPECT_EQ(frames(), 0);
    EXPECT_GE(game.skippedAnimateTicks(), 58u);
    EXPECT_EQ(std::ranges::count_if(memory.console, [](const std::string& l) { return l.starts_with("[info] timer"); }), 0);

    // The dialog closes: animate runs every 50 ms, and the 2 s timer fires
    // about 2 s later.
    memory.loadingScreen()->insert(intern("loadingDialog"), JavaValue::null(java::builtins().objectType));
    const std::size_t skipped = game.skippedAnimateTicks();
    // Advancing to 4900 ms is still short of the timer, which waited through the blocked time.
    memory.advance(4900);
    EXPECT_FALSE(game.executionBlocked());
    EXPECT_LE(game.skippedAnimateTicks(), skipped + 1);
    memory.advance(5200);
    const auto fired = std::ranges::find_if(memory.lines, [](const ConsoleLine& l) { return l.message.starts_with("timer 5"); });
    ASSERT_NE(fired, memory.lines.end());
    // Fires between 5000 and 5100 ms, about 2 s after unblocking near 3000 ms, not 2 s after it
    // was added. From 3000 to 5200 ms there are about 44 ticks, and at least 38 of them must have
    // run animate.
    EXPECT_GE(fired->timeMs, 5000);
    EXPECT_LE(fired->timeMs, 5100);
    EXPECT_GE(frames(), 38);
}

constexpr std::string_view kAnimateSlowly = R"java(package java.game;
import java.lang.*;
public class Init
{
	public static Slow	slow;

	public Init( int mode )
	{
		slow = new Slow();
	}
}
)java";

// animate sleeps 120 ms, longer than two tick periods, so each run outlasts the next two ticks.
constexpr std::string_view kSlow = R"java(package java.game;
import java.lang.*;
import java.util.resource.*;
public class Slow extends GameType
{
	public int	runs;

	public Slow()
	{
		createNativeInstance();
		registerCallback( 28 );
	}

	public void animate()
	{
		runs++;
		Thread.sleep( 120.0 );
	}
}
)java";

TEST(GameRuntime, AnAnimateTickThatFindsThePreviousRunStillGoingIsSkipped) {
    MemoryGame memory;
    memory.withHandles()
        .add("sl/scripts/game/src/Init.java", kAnimateSlowly)
        .add("sl/scripts/game/src/Slow.java", kSlow);
    GameRuntime& game = memory.start();
    ASSERT_EQ(game.state(), GameState::Running) << memory.console.back();
    // There are 30 ticks in 1500 ms. A run at t is still sleeping at t+50 and t+100 and is done by
    // t+150. That gives one run per three ticks: about 10 runs and 20 skips.
    memory.advance(1500);
    auto slow = game.scripts().get(JavaValue::classValue(intern("java.game.Init")), "slow");
    ASSERT_TRUE(slow.has_value());
    const int runs = int(game.scripts().get(*slow, "runs")->number());
    // A run lasts 120 ms, so it takes the tick after two skipped ones: about
    // ten runs and twenty skipped ticks in 1.5 s, never two runs at once.
    EXPECT_GE(runs, 8);
    EXPECT_LE(runs, 11);
    EXPECT_GE(game.skippedAnimateTicks(), 18u);
    // Every tick either runs animate or is counted as skipped, so the two always add up to the
    // tick count.
    EXPECT_EQ(runs + game.skippedAnimateTicks(), 30u);
}

// A map pack with one ground resource, as the scene request names it.
std::vector<std::uint8_t> harborPack() {
    return writeRpak(RpakDraft{.entries = {RpakDraftEntry{.typeId = 1, .type = 1, .compatibility = 1.0f,
                                                          .alias = "harbor_ground",
                                                          .payload = propertyPayload("sourcefile maps/Harbor/ground.scx\r\n")}}});
}

constexpr std::string_view kFlippingInit = R"java(package java.game;
import java.lang.*;
public class Init
{
	public Init( int mode )
	{
		Flipper flipper = new Flipper();
		flipper.start();
	}
}
)java";

// Two menu states that name two maps, flipped every 200 ms for two seconds,
// then left on the second.
constexpr std::string_view kFlipper = R"java(package java.game;
import java.lang.*;
public class Flipper extends Thread
{
	public void run()
	{
		Menu harbor = new Menu( maps.Harbor:0x0001r );
		Menu yard = new Menu( maps.Yard:0x0001r );
		for( int i = 0; i < 10; i++ )
		{
			GameLogic.actualState = harbor;
			sleep( 200.0 );
			GameLogic.actualState = yard;
			sleep( 200.0 );
		}
		System.log( "settled" );
	}
}
)java";

constexpr std::string_view kMenu = R"java(package java.game;
import java.lang.*;
import java.util.resource.*;
public class Menu extends GameType
{
	public GameRef	map;

	public Menu( int mapId )
	{
		createNativeInstance();
		map = new GameRef();
		map.set( mapId );
	}
}
)java";

constexpr std::string_view kGameLogic = R"java(package java.game;
import java.lang.*;
public class GameLogic
{
	public static GameType	actualState;
}
)java";

// start() is a native that runs run() on a script thread, which is why Flipper's sleeps run on the
// game clock.
constexpr std::string_view kThread = R"java(package java.lang;
public class Thread
{
	public native void start();
	public native void sleep( float ms );
	public void run()
	{
	}
}
)java";

TEST(GameRuntime, AGameStateFlippingFasterThanTheSettlingTimeBuildsNoScene) {
    MemoryGame memory;
    memory.withHandles()
        .add("sl/scripts/game/src/Init.java", kFlippingInit)
        .add("sl/scripts/game/src/Flipper.java", kFlipper)
        .add("sl/scripts/game/src/Menu.java", kMenu)
        .add("sl/scripts/game/src/GameLogic.java", kGameLogic)
        .add("system/scripts/lang/src/Thread.java", kThread)
        .add("maps/Harbor.rpk", harborPack())
        .add("maps/Yard.rpk", harborPack());
    GameRuntime& game = memory.start();
    ASSERT_EQ(game.state(), GameState::Running) << memory.console.back();
    // The last flip is at 3800 ms (the thread starts at the first tick).
    game.advanceTo(4100);
    ChangeBatch flipping = memory.take();
    EXPECT_EQ(game.scenesBuilt(), 0u);
    EXPECT_FALSE(flipping.scene);
    EXPECT_EQ(memory.console.back(), "[info] settled");
    // Left on the yard's menu: built once, reported once with its key.
    game.advanceTo(4700);
    ChangeBatch settled = memory.take();
    EXPECT_EQ(game.scenesBuilt(), 1u);
    ASSERT_TRUE(settled.scene);
    // The key names the map by its package and id, and its empty fields leave the trailing
    // separators.
    EXPECT_EQ(sceneKey(*settled.scene), "maps.Yard:1|||");
    EXPECT_FALSE(game.executionBlocked());
    // The scene request stays the same, so later polls build nothing more and report no scene.
    game.advanceTo(6000);
    EXPECT_EQ(game.scenesBuilt(), 1u);
    EXPECT_FALSE(memory.take().scene);
}

TEST(GameRuntime, AnExitTheHostDoesNotAnswerStopsTheGame) {
    const std::string init = "package java.game;\n"
                             "public class Init\n"
                             "{\n"
                             "\tpublic Init( int mode )\n"
                             "\t{\n"
                             "\t\tThread.sleep( 300.0 );\n"
                             "\t\tSystem.exit();\n"
                             "\t\tSystem.log( \"after exit\" );\n"
                             "\t\tThread.sleep( 300.0 );\n"
                             "\t\tSystem.log( \"still running\" );\n"
                             "\t}\n"
                             "}\n";
    // Each pass uses a fresh game. Init sleeps 300 ms, asks to exit, logs, then sleeps again. At
    // 400 ms the exit request is in the batch, and the script has gone on past System.exit().
    for (const bool hostIsClosing : {false, true}) {
        MemoryGame memory;
        memory.add("sl/scripts/game/src/Init.java", init);
        GameRuntime& game = memory.start();
        game.advanceTo(400);
        ChangeBatch batch = memory.take();
        EXPECT_TRUE(batch.exit);
        EXPECT_TRUE(game.exitRequested());
        EXPECT_EQ(memory.console.back(), "[info] after exit");
        game.exitAnswered(hostIsClosing);
        memory.advance(2000);
        // When the host is closing, Init's second sleep ends around 600 ms and start-up completes.
        // Otherwise the game stops before that, so "after exit" stays the last line and no second
        // exit request is sent.
        if (hostIsClosing) {
            // The host closes the application: the game goes on until it does.
            EXPECT_EQ(game.state(), GameState::Running);
            EXPECT_EQ(memory.console.back(), "[info] Init.java completed");
        } else {
            EXPECT_EQ(game.state(), GameState::Exited);
            EXPECT_EQ(memory.console.back(), "[info] after exit");
            EXPECT_FALSE(memory.take().exit);
        }
    }
}

// Reads are deferred: the first request is only the start-up pack, and the Init source is asked
// for only once that read has ended.
TEST(GameRuntime, FilesReadLaterAreRequestedInTheBatchAndStartUpGoesOnWhenAnswered) {
    MemoryGame memory;
    memory.deferReads = true;
    memory.add("sl/scripts/game/src/Init.java", kPlainInit).add("frontend.rpk", "not a pack");
    GameRuntime& game = memory.start();
    EXPECT_EQ(game.state(), GameState::Starting);
    EXPECT_EQ(memory.requests.takeRequested(), std::vector<std::string>{"frontend.rpk"});
    // A pack that fails to read does not stop start-up.
    memory.requests.fail("frontend.rpk", "gone");
    EXPECT_EQ(memory.requests.takeRequested(), std::vector<std::string>{"sl/scripts/game/src/Init.java"});
    EXPECT_EQ(game.state(), GameState::Starting);
    // provide() returns true because the read was pending. Start-up finishes inside that answer,
    // which is why the state is Running after one take with no clock movement.
    ASSERT_TRUE(memory.requests.provide("sl/scripts/game/src/Init.java",
                                        std::vector<std::uint8_t>(kPlainInit.begin(), kPlainInit.end())));
    memory.take();
    EXPECT_EQ(game.state(), GameState::Running);
    EXPECT_EQ(memory.console.back(), "[info] Init.java completed");
    // Nothing waits for that path any more, so a second answer is refused.
    EXPECT_FALSE(memory.requests.provide("sl/scripts/game/src/Init.java", {}));
}

constexpr std::string_view kInitUsingGarage = R"java(package java.game;
import java.lang.*;
public class Init
{
	public Init( int mode )
	{
		System.log( "garage " + new Garage().size() );
	}
}
)java";
constexpr std::string_view kGarage = R"java(package java.game;
import java.lang.*;
public class Garage
{
	public int size() { return 3; }
}
)java";

// Reading ahead asks for every .java source under the game folder's script source directories in
// one batch. The readme is left out because it is not a source.
TEST(GameRuntime, ReadingScriptsAheadAsksForEverySourceAtOnceAndStartUpGoesOnAsTheyArrive) {
    MemoryGame memory;
    memory.deferReads = true;
    memory.readScriptsAhead = true;
    memory.add("sl/scripts/game/src/Init.java", kInitUsingGarage)
        .add("sl/scripts/game/src/Garage.java", kGarage)
        .add("system/scripts/lang/src/Unused.java", "package java.lang; public class Unused {}")
        .add("sl/scripts/game/readme.txt", "not a script")
        .add("frontend.rpk", "not a pack");
    GameRuntime& game = memory.start();
    // One batch names every script source (and only those) besides the start-up pack.
    std::vector<std::string> asked = memory.requests.takeRequested();
    // Sorted because the order of the requests is not fixed.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"frontend.rpk", "sl/scripts/game/src/Garage.java",
                                               "sl/scripts/game/src/Init.java", "system/scripts/lang/src/Unused.java"}));
    memory.requests.fail("frontend.rpk", "gone");
    // Answers in any order; a source that fails to read fails only the class that needs it.
    for (const char* path : {"sl/scripts/game/src/Garage.java", "sl/scripts/game/src/Init.java"}) {
        const std::string& text = memory.files[path];
        ASSERT_TRUE(memory.requests.provide(path, std::vector<std::uint8_t>(text.begin(), text.end())));
    }
    // Unused.java fails after start-up already needed only Init and Garage. No class loads it, so
    // the failure does not stop start-up.
    memory.requests.fail("system/scripts/lang/src/Unused.java", "gone");
    memory.take();
    // Every read has been answered, so class loading asks for nothing more.
    EXPECT_TRUE(memory.requests.takeRequested().empty());
    EXPECT_EQ(game.state(), GameState::Running);
    EXPECT_EQ(memory.console.back(), "[info] Init.java completed");
    EXPECT_NE(std::find(memory.console.begin(), memory.console.end(), "[info] garage 3"), memory.console.end());
}

namespace input {

constexpr std::string_view kInit = R"java(package java.game;
import java.lang.*;
public class Init
{
	public static Keys	keys;

	public Init( int mode )
	{
		keys = new Keys();
	}
}
)java";

// Keys sets an event mask and creates a hotkey that fills the escape object. handleEvent logs the
// hotkey's state and the key the input system reported last.
constexpr std::string_view kKeys = R"java(package java.game;
import java.lang.*;
import java.util.resource.*;
import java.io.*;
public class Keys extends GameType
{
	public Hotkey	escape;

	public Keys()
	{
		createNativeInstance();
		setEventMask( 0x100000 );
		escape = new Hotkey();
		Input.createHotkey( 1, 2, escape, this, null, 1 );
	}

	public void handleEvent( GameRef source, int type, Object hotkey )
	{
		System.log( "escape " + ((Hotkey) hotkey).state + " typed " + Input.lastKey() );
	}
}
)java";

constexpr std::string_view kHotkey = R"java(package java.io;
public class Hotkey
{
	public int	state;
}
)java";

constexpr std::string_view kInput = R"java(package java.io;
import java.util.resource.*;
public class Input
{
	public static native void createHotkey( int axis, int flags, Hotkey hotkey, GameRef handler, Object owner, int filter );
	public static native int lastKey();
}
)java";

}  // namespace input

TEST(GameRuntime, TheInputTickFiresHotkeysAndBlockingClearsInput) {
    MemoryGame memory;
    memory.withHandles()
        .add("sl/scripts/game/src/Init.java", input::kInit)
        .add("sl/scripts/game/src/Keys.java", input::kKeys)
        .add("system/scripts/io/src/Hotkey.java", input::kHotkey)
        .add("system/scripts/io/src/Input.java", input::kInput)
        .add("system/scripts/render/src/LoadingScreen.java", kLoadingScreen)
        .add("system/scripts/render/src/Frontend.java", kRenderFrontend)
        .add("system/scripts/render/src/GfxEngine.java", kGfxEngine);
    GameRuntime& game = memory.start();
    ASSERT_EQ(game.state(), GameState::Running) << memory.console.back();
    memory.advance(100);

    // Escape with flags 1: the batch does not ask the page to suppress the key's default.
    game.keyEvent("Escape", "Escape", 1);
    EXPECT_FALSE(memory.take().preventKey);
    memory.advance(200);
    // The logged key code is built here the same way the input system reports it. The line appears
    // because the input tick ran during advance(200).
    EXPECT_NE(std::ranges::find(memory.console, "[info] escape 1 typed " + std::to_string((27 << 16) | 1)),
              memory.console.end());
    // Adding 128 to the flags makes the batch ask the page to suppress the default.
    game.keyEvent("Space", " ", 1 | 128);
    EXPECT_TRUE(memory.take().preventKey);

    // Execution blocks (the loading dialog opens): what was held is released
    // and keys are ignored until it goes on.
    game.keyEvent("KeyA", "a", 1);
    auto dialog = game.scripts().get(JavaValue::classValue(intern("java.game.Init")), "keys");
    ASSERT_TRUE(dialog);
    // Any non-null object as loadingDialog counts as an open dialog; here the Keys object stands
    // in.
    memory.loadingScreen()->insert(intern("loadingDialog"), *dialog);
    memory.advance(300);
    ASSERT_TRUE(game.executionBlocked());
    // Both the held axis and the typed keys read zero after blocking, and a key pressed while
    // blocked leaves its axis at zero.
    EXPECT_EQ(game.input().state().axis(0, 30), 0);
    EXPECT_EQ(game.input().state().typedKeys(), 0u);
    game.keyEvent("KeyS", "s", 1);
    EXPECT_EQ(game.input().state().axis(0, 31), 0);
}


namespace camera {

// Replaces the GameRef from withHandles(), since add() overwrites the map entry for the same path.
// This version adds queueEvent, which Init uses to send the camera its commands.
constexpr std::string_view kGameRef = R"java(package java.util.resource;
public class GameRef extends ResourceRef
{
	public native void setFlags( int flags );
	public native void queueEvent( ResourceRef source, int type, String text );
}
)java";

constexpr std::string_view kGameLogic = R"java(package java.game;
import java.lang.*;
public class GameLogic
{
	public static Object	actualState;
}
)java";

constexpr std::string_view kState = R"java(package java.game;
import java.lang.*;
import java.util.resource.*;
public class Showroom
{
	public Cam	cam;
}
)java";

constexpr std::string_view kCam = R"java(package java.game;
import java.lang.*;
import java.util.resource.*;
public class Cam extends GameType
{
	public Cam()
	{
		createNativeInstance();
	}
}
)java";

// Queues four commands on the camera object (move, look, height, zoom) before it renders, so the
// first render already carries all of them.
constexpr std::string_view kInit = R"java(package java.game;
import java.lang.*;
public class Init
{
	public static Showroom	room;

	public Init( int mode )
	{
		room = new Showroom();
		room.cam = new Cam();
		GameLogic.actualState = room;
		room.cam.queueEvent( null, 16, "move 0 0,2,10" );
		room.cam.queueEvent( null, 16, "look 0 0,0,0" );
		room.cam.queueEvent( null, 16, "height 3" );
		room.cam.queueEvent( null, 16, "zoom 45" );
	}
}
)java";

}  // namespace camera

TEST(GameRuntime, TheBatchCarriesTheScriptCameraWhenItChanges) {
    MemoryGame memory;
    memory.withHandles()
        .add("system/scripts/util/resource/src/GameRef.java", camera::kGameRef)
        .add("sl/scripts/game/src/Init.java", camera::kInit)
        .add("sl/scripts/game/src/GameLogic.java", camera::kGameLogic)
        .add("sl/scripts/game/src/Showroom.java", camera::kState)
        .add("sl/scripts/game/src/Cam.java", camera::kCam);
    GameRuntime& game = memory.start();
    ASSERT_EQ(game.state(), GameState::Running) << memory.console.back();
    game.advanceTo(60);
    // Without a render command the camera stays unset, so the batch carries no camera field at
    // all.
    EXPECT_FALSE(memory.take().camera.has_value()) << "no camera before it renders";
    auto room = game.scripts().get(JavaValue::classValue(intern("java.game.Init")), "room");
    ASSERT_TRUE(room);
    auto cam = game.scripts().get(*room, "cam");
    ASSERT_TRUE(cam);
    // The render command goes through the object store with no clock movement, and the very next
    // batch carries the camera.
    ASSERT_TRUE(game.objects().queueCommand(*cam, JavaValue(), 16, "render"));
    ChangeBatch first = memory.take();
    ASSERT_TRUE(first.camera.has_value());
    ASSERT_TRUE(first.camera->has_value()) << "the camera renders";
    const ui::ScriptCamera& shot = **first.camera;
    // The move point's offset is kept (straight above here: the camera
    // object stands at the origin) at the commanded height above it.
    EXPECT_EQ(shot.position.x, 0);
    EXPECT_EQ(shot.position.y, 5);
    EXPECT_EQ(shot.position.z, 0);
    EXPECT_EQ(shot.look.y, 0);
    // The field of view comes from "zoom 45".
    EXPECT_EQ(shot.fieldOfView, 45);
    EXPECT_NE(batchJson(first).find(R"("camera":{"id":)"), std::string::npos) << batchJson(first);

    game.advanceTo(120);
    // The batch compares against the camera it sent last and leaves an unchanged one out.
    EXPECT_FALSE(memory.take().camera.has_value()) << "unchanged: not sent again";
    ASSERT_TRUE(game.objects().queueCommand(*cam, JavaValue(), 16, "hide"));
    ChangeBatch hidden = memory.take();
    // After "hide" the outer optional is set and the inner one is empty, which the JSON writes as
    // "camera":null.
    ASSERT_TRUE(hidden.camera.has_value());
    EXPECT_FALSE(hidden.camera->has_value()) << "the engine takes the camera back";
    EXPECT_NE(batchJson(hidden).find(R"("camera":null)"), std::string::npos);
}

}  // namespace
}  // namespace velk::game

namespace velk::game {
namespace {

// A menu of the scripts' own: an Osd on screen, a group, a title text and a
// rectangle render instance in the group.
constexpr std::string_view kMenuClasses[][2] = {
    {"system/scripts/render/src/Osd.java", R"java(package java.render;
import java.util.resource.*;
public class Osd extends ResourceRef { public Object cam; }
)java"},
    {"system/scripts/render/src/Group.java", R"java(package java.render;
import java.util.resource.*;
public class Group extends ResourceRef { public Osd osd; public int active = 1; public Group( Osd o ) { osd = o; } }
)java"},
    {"system/scripts/render/src/Text.java", R"java(package java.render;
import java.util.resource.*;
public class Text extends ResourceRef
{
	public String text;
	public native void create( ResourceRef owner, ResourceRef font, float x, float y );
	public native void update();
}
)java"},
    {"system/scripts/util/resource/src/RenderRef.java", R"java(package java.util.resource;
public class RenderRef extends ResourceRef
{
	public native void create( ResourceRef parent, RenderRef type, String alias );
}
)java"},
    {"sl/scripts/game/src/Init.java", R"java(package java.game;
import java.lang.*;
import java.render.*;
import java.util.resource.*;
public class Init
{
	// The menu stays while something holds it; its elements go with it.
	public static Group	menu;
	public static Text	title;
	public static RenderRef	rectangle;

	public Init( int mode )
	{
		Thread.sleep( 100.0 );
		Osd osd = new Osd();
		osd.cam = osd;
		Group group = new Group( osd );
		menu = group;
		ResourceRef font = new ResourceRef();
		font.set( 37 );
		title = new Text();
		title.create( group, font, 0.0, -0.5 );
		title.text = "Main menu";
		title.update();
		rectangle = new RenderRef();
		rectangle.create( group, null, "Rectangle" );
		RenderRef other = new RenderRef();
		other.create( group, null, "lamp" );
		System.log( "menu built " + title.text );
	}
}
)java"},
};

TEST(GameRuntime, TheScriptsMenuReachesTheBatchAsOsdRecords) {
    MemoryGame memory;
    memory.withHandles();
    for (const auto& [path, text] : kMenuClasses) memory.add(std::string(path), text);
    GameRuntime& game = memory.start();
    game.osdLayer().setViewSize(1000, 1000);
    // The view is 1000 by 1000 px, and Init builds its menu only after its 100 ms sleep, so the
    // batch taken at 160 ms holds the menu.
    game.advanceTo(160);  // Init builds the menu after its sleep; the visibility sync runs
    const ChangeBatch batch = memory.take();
    ASSERT_EQ(game.state(), GameState::Running) << (game.error() ? *game.error() : "");
    ASSERT_NE(std::find(memory.console.begin(), memory.console.end(), "[info] menu built Main menu"),
              memory.console.end());
    // The lamp instance is not the OSD's, so it goes to the batch's render records.
    EXPECT_TRUE(std::any_of(batch.render.begin(), batch.render.end(), [](const auto& r) { return r.alias == "lamp"; }));
    ASSERT_TRUE(batch.stage);
    EXPECT_EQ(batch.stage->top, 218.75f);
    const auto text = std::find_if(batch.osd.begin(), batch.osd.end(),
                                   [](const auto& r) { return r.kind == ui::OsdKind::Text && !r.removed; });
    ASSERT_NE(text, batch.osd.end());
    EXPECT_EQ(text->text, "Main menu");
    // The font size and top follow from font 37 at y -0.5 on the 1000 px view, as the OSD layer
    // maps them.
    EXPECT_EQ(text->fontPx, 24);
    EXPECT_FLOAT_EQ(text->top, 25);
    EXPECT_TRUE(text->visible);
    // The rectangle is the OSD's; the other instance goes to the scene.
    EXPECT_TRUE(std::any_of(batch.osd.begin(), batch.osd.end(), [](const auto& r) { return r.kind == ui::OsdKind::Rect; }));
    const std::string json = batchJson(batch);
    EXPECT_NE(json.find(R"("osd":[)"), std::string::npos);
    EXPECT_NE(json.find(R"("text":"Main menu")"), std::string::npos);
    // The Rectangle instance becomes an OSD Rect record and never appears among the render aliases
    // of the JSON.
    EXPECT_EQ(json.find(R"("alias":"Rectangle")"), std::string::npos) << json;
}

}  // namespace
}  // namespace velk::game
