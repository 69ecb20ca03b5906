// The running game: the class runtime over a game folder with every native
// the engine has, the object store, the start-up of the game's own
// java.game.Init (with the game's loading screen beside it), the periodic
// ticks that drive the scripts afterwards, the scene poll, System.exit()
// and disposal. The page drives it through engine/abi/game_exports.h and
// `velk-tool run` on a simulated clock; both read what changed as a
// ChangeBatch after each call.
//
// Time is the game clock in milliseconds from creation; it only moves when
// the driver calls advanceTo(), and every tick, timer and waiting script runs
// from there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/result.h"
#include "engine/data/resource_store.h"
#include "engine/data/virtual_file_system.h"
#include "engine/game/change_batch.h"
#include "engine/game/scene_request.h"
#include "engine/game/start_mode.h"
#include "engine/script/java/java_value.h"
#include "engine/script/natives/native_environment.h"

namespace velk::script {
class GameScripts;
class GameObjectStore;
class JavaRuntime;
}  // namespace velk::script

namespace velk::audio {
class GameAudio;
}  // namespace velk::audio
namespace velk::ui {
class InputSystem;
class OsdLayer;
class OsdImages;
class OsdScripts;
class SceneEnvironment;
}  // namespace velk::ui

namespace velk::game {

inline constexpr double kTickPeriodMs = 50;
inline constexpr const char* kEntryReport = "Entry: sl/scripts/game/src/Init.java \u2192 new Init(0)";
inline constexpr const char* kStartupCompleted = "Init.java completed";

struct GameSetup {
    // The store, file system and reads outlive the runtime.
    ResourceStore* store = nullptr;
    VirtualFileSystem* files = nullptr;
    // Reads a file by catalogue path, at once (command line) or later (page).
    script::FileFetcher fetch;
    // Builds what the scripts want on screen; without one a request is only
    // reported in the batch.
    SceneBuilder* sceneBuilder = nullptr;
    // Asks for every script source of the game folder at once when start-up
    // begins. Where each read is a round trip to the shell (the page), class
    // loading would otherwise read them one after the other as it reaches them.
    bool readScriptsAhead = false;
    // The game folder's sound (music player, volumes, effects), which
    // outlives the runtime; without one the runtime keeps its own.
    audio::GameAudio* audio = nullptr;
};

class GameRuntime {
public:
    // Assembles the runtime and registers every native; fails only when a
    // registration does. Start-up begins with start().
    static Result<std::unique_ptr<GameRuntime>> create(GameSetup setup);
    ~GameRuntime();
    GameRuntime(const GameRuntime&) = delete;
    GameRuntime& operator=(const GameRuntime&) = delete;

    // Starts start-up at the current game time; it goes on as files arrive
    // and the clock moves.
    void start();
    // Moves the game clock to `nowMs` (never back), running every tick,
    // timer and script wait due on the way.
    void advanceTo(double nowMs);
    // What changed since the previous take.
    ChangeBatch takeChanges();
    // The host's answer to the exit request of System.exit(): when it is
    // closing the application nothing more is done; otherwise the game stops
    // (ticks, scene, runtime) and its state becomes "exited".
    void exitAnswered(bool hostIsClosing);
    // Stops the ticks and disposes the scene, the object store and the
    // scripts' threads. Later calls do nothing.
    void dispose();

    GameState state() const { return state_; }
    StartMode mode() const { return mode_; }
    // The start-up failure with its source context, once start-up failed.
    const std::optional<std::string>& error() const { return error_; }
    double now() const;
    bool executionBlocked() const;
    bool exitRequested() const { return exitRequested_; }
    // Animate ticks skipped because the previous run was still going or
    // execution was blocked.
    std::size_t skippedAnimateTicks() const { return skippedAnimateTicks_; }
    std::size_t scenesBuilt() const;

    script::JavaRuntime& scripts();
    script::GameObjectStore& objects();
    // The keyboard, pointer, controllers and hotkeys (the page's key and
    // pointer events go here).
    ui::InputSystem& input();
    // The page's input (game_input.cpp): a browser key event (the batch then
    // says whether the page suppresses the key's default), the pointer in
    // view pixels, and the page losing the focus.
    void keyEvent(std::string_view code, std::string_view key, std::uint32_t flags);
    void pointerEvent(double viewX, double viewY, std::uint32_t buttons, double wheel);
    void focusLost();
    // The on-screen display: its layer (view size, elements), its images
    // and the scripts' side (pointer, sliders, drops, video ends).
    ui::OsdLayer& osdLayer();
    // The game view's size in pixels: the OSD's stage and the cursor follow it.
    void setViewSize(double widthPx, double heightPx);
    ui::OsdImages& osdImages();
    ui::OsdScripts& osd();
    // The scene's environment map (GfxEngine.setGlobalEnvmap).
    ui::SceneEnvironment& sceneEnvironment();
    // The sound the scripts control (Sound, SfxRef, the parts' sound tables).
    audio::GameAudio& audio();

private:
    struct Pieces;
    // The sound natives over the setup's GameAudio or one of its own (game_sound.cpp).
    Result<void> registerAudio();
    explicit GameRuntime(GameSetup setup);

    void report(std::string_view level, std::string message);
    // Start-up steps (game_startup.cpp), each going on to the next when it ends.
    void readStartupFiles(std::function<void()> next);
    void readScriptSourcesAhead();
    void loadShippedClass(std::string_view packageFolder, std::string_view simpleName, std::string className,
                          std::function<void()> next);
    void loadLoadingScreenClasses(std::function<void()> next);
    void startFonts(std::function<void()> next);
    void presetObjects();
    void startLoadingScreen();
    void constructInit();
    void startupFailed(const Error& error);
    void startupSucceeded();
    void mirrorFrontendFields();

    // Ticks (game_ticks.cpp).
    void startTicks();
    void osdTick();
    void osdSyncTick();
    bool inputTick();
    void animateTick();
    void scenePollTick();
    std::optional<SceneRequest> readSceneRequest();
    bool loadingDialogOpen() const;
    void shutDown();
    // The script camera of this frame, into the batch when it changed (game_input.cpp).
    void takeCameraChange();

    GameSetup setup_;
    std::unique_ptr<Pieces> pieces_;
    StartMode mode_ = StartMode::Plain;
    GameState state_ = GameState::Starting;
    ChangeBatch batch_;
    std::optional<std::string> error_;
    java::JavaValue loadingScreen_;
    java::JavaValue render_;
    std::optional<SceneRequest> sceneRequest_;  // as the latest scene poll read it
    bool blocked_ = false;
    bool exitRequested_ = false;
    bool disposed_ = false;
    std::size_t skippedAnimateTicks_ = 0;
};

}  // namespace velk::game
