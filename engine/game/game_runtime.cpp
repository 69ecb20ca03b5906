/*
 * Owns one game session built from a GameSetup. create builds the pieces in dependency order:
 * class runtime, object store, parts and chassis, render, input, audio, the on-screen display, the
 * scene poll and the periodic tasks. Their reports, exit requests and blocking queries come back
 * through a raw pointer to the runtime. The shell then drives it: advanceTo runs due timers,
 * takeChanges hands out the gathered ChangeBatch, and exitAnswered or the destructor end it
 * through dispose.
 */
#include "engine/game/game_runtime.h"

#include "engine/data/game_path.h"
#include "engine/game/game_runtime_pieces.h"
#include "engine/script/natives/host_stubs.h"
#include "engine/script/objects/game_object_natives.h"
#include "engine/script/render/render_natives.h"
#include "engine/ui/input_natives.h"
#include "engine/vehicle/dyno_natives.h"

namespace velk::game {

GameRuntime::GameRuntime(GameSetup setup) : setup_(std::move(setup)), pieces_(std::make_unique<Pieces>()) {}

// dispose returns at once when shutDown already ran.
GameRuntime::~GameRuntime() { dispose(); }

Result<std::unique_ptr<GameRuntime>> GameRuntime::create(GameSetup setup) {
    // The callbacks below capture this heap address as self; it stays the same when the unique_ptr
    // is returned, and they must not run after the runtime is destroyed.
    std::unique_ptr<GameRuntime> game(new GameRuntime(std::move(setup)));
    Pieces& pieces = *game->pieces_;
    ResourceStore& store = *game->setup_.store;
    // Read first because it decides below whether the loading-screen stub is registered.
    game->mode_ = startModeOf(store.catalogue());

    // 1. The class runtime with the language and file natives.
    pieces.scripts = TRY(script::GameScripts::create(store, *game->setup_.files, game->setup_.fetch));
    script::JavaRuntime& runtime = pieces.scripts->runtime();
    script::NativeEnvironment& environment = runtime.environment();
    GameRuntime* self = game.get();
    environment.report = [self](std::string_view level, std::string message) {
        self->report(level, std::move(message));
    };
    // Exit sets the flag that exitAnswered checks later and marks the current batch.
    environment.exitHandler = [self] {
        self->exitRequested_ = true;
        self->batch_.exit = true;
    };
    environment.sceneLoading = [self] { return self->blocked_; };

    // 2. The object store and its natives, then the render instances'.
    pieces.resourceScripts = std::make_unique<script::GameResourceScripts>(pieces.scripts->sources(), runtime,
                                                                         game->setup_.fetch);
    script::ObjectStoreOptions options;
    script::GameClassSources* sources = &pieces.scripts->sources();
    options.resourceOfHandle = [sources](std::int32_t handle) { return sources->literals().resourceOf(handle); };
    options.scripts = pieces.resourceScripts.get();
    pieces.objects = std::make_unique<script::GameObjectStore>(runtime, std::move(options));
    pieces.objects->setExecutionBlocked([self] { return self->blocked_; });
    TRY(script::registerGameObjectNatives(runtime.natives(), environment, *pieces.objects, runtime));
    // Car parts: their natives, commands and readers, and their CFGs when made.
    pieces.parts = std::make_unique<vehicle::PartScripts>(*pieces.objects);
    TRY(pieces.parts->registerAll(runtime.natives()));
    pieces.chassis = std::make_unique<vehicle::ChassisScripts>(*pieces.objects, *pieces.parts);
    TRY(pieces.chassis->registerAll(runtime.natives()));
    // Set only once the part scripts exist; it holds a raw pointer to them, which Pieces owns.
    pieces.objects->options().configure = [parts = pieces.parts.get()](script::ObjectNode& node,
                                                                       const java::JavaValue& object,
                                                                       const std::string& file) {
        return parts->configure(node, object, file);
    };
    // Render changes pass through renderRelay, whose target becomes the OSD below, so the OSD sees
    // them before the scene does.
    pieces.render = std::make_unique<script::render::ScriptRender>(*pieces.objects, pieces.renderRelay);
    pieces.render->setSceneLightSink(&pieces.light);
    TRY(script::render::registerRenderNatives(runtime.natives(), environment, *pieces.objects, *pieces.render));
    pieces.input = std::make_unique<ui::InputSystem>(runtime, *pieces.objects, environment.report);
    TRY(ui::registerInputNatives(runtime.natives(), *pieces.input));
    TRY(ui::registerControllerNatives(runtime.natives(), *pieces.input));
    TRY(vehicle::registerDynoNatives(runtime.natives()));
    TRY(game->registerAudio());
    // The on-screen display over the render state: it takes rectangles and
    // decal buttons out of the render changes before the scene sees them.
    pieces.osdImages = std::make_unique<ui::OsdImages>(environment);
    pieces.osd = std::make_unique<ui::OsdScripts>(runtime, *pieces.objects, *pieces.render, pieces.osdLayer,
                                                  *pieces.osdImages, pieces.renderChanges);
    pieces.renderRelay.setTarget(*pieces.osd);
    pieces.osd->onError([self](std::string message) { self->report("error", std::move(message)); });
    TRY(pieces.osd->registerNatives(runtime.natives()));
    // Decal buttons take their size from their mesh, read when first shown.
    pieces.osdMeshes = std::make_unique<ui::OsdMeshExtents>(environment);
    pieces.osd->setMeshExtent([meshes = pieces.osdMeshes.get()](const std::string& pack, std::uint32_t id) {
        return meshes->extentFor(pack, id);
    });
    // A failed mesh read is reported as an error; otherwise the decal buttons are replaced.
    pieces.osdMeshes->onSettled([self, osd = pieces.osd.get()](std::optional<std::string> failure) {
        if (failure) return self->report("error", "Decal button: " + *failure);
        osd->replaceDecals();
    });
    pieces.osd->onEnvironmentMap([self, environment = &pieces.environment](std::optional<ui::EnvironmentMap> map) {
        if (Result<void> set = environment->set(map); !set) self->report("error", set.error().message());
    });
    // The pointer over a hit box is the mouse cursor's too, and the keys that
    // type into a focused gadget are the page's to keep from the browser.
    pieces.osd->onCursorEvent([input = pieces.input.get()](std::int32_t kind, const ui::CursorTarget& target) {
        input->cursorEvent(kind, target, false);
    });
    // True when the focused object's actGadget field holds an object.
    pieces.input->setGadgetQuery([input = pieces.input.get()] {
        java::JavaObject* focus = input->currentFocus().object();
        const java::JavaValue* gadget = focus ? focus->find(java::intern("actGadget")) : nullptr;
        return gadget && gadget->object() != nullptr;
    });
    // Without the game's own loading screen, its show() is the engine's to accept.
    if (game->mode_ == StartMode::Plain) TRY(script::registerLoadingScreenStub(runtime.natives(), environment));

    // 3. The scene poll hands requests to the builder.
    pieces.reportingBuilder = std::make_unique<ReportingSceneBuilder>(game->batch_.scene);
    SceneBuilder& builder = game->setup_.sceneBuilder ? *game->setup_.sceneBuilder : *pieces.reportingBuilder;
    const GameCatalogue* catalogue = &store.catalogue();
    pieces.scenePoll = std::make_unique<ScenePoll>(
        builder,
        [catalogue](std::string_view pack) {
            const Result<std::string> normalised = normalizePackPath(pack);
            return normalised && catalogue->has(*normalised);
        },
        [self](std::string message) { self->report("error", std::move(message)); });
    pieces.ticks = std::make_unique<PeriodicTasks>(*environment.timers);
    return game;
}

void GameRuntime::report(std::string_view level, std::string message) {
    // Each line is stamped with the game clock, which reads 0 before the scripts exist.
    batch_.console.push_back(ConsoleLine{now(), std::string(level), std::move(message)});
}

double GameRuntime::now() const { return pieces_->scripts ? pieces_->scripts->runtime().environment().timers->now() : 0; }

bool GameRuntime::executionBlocked() const { return blocked_; }

std::size_t GameRuntime::scenesBuilt() const { return pieces_->scenePoll ? pieces_->scenePoll->buildsStarted() : 0; }

script::JavaRuntime& GameRuntime::scripts() { return pieces_->scripts->runtime(); }

script::GameObjectStore& GameRuntime::objects() { return *pieces_->objects; }

ui::InputSystem& GameRuntime::input() { return *pieces_->input; }

ui::OsdLayer& GameRuntime::osdLayer() { return pieces_->osdLayer; }

void GameRuntime::setViewSize(double widthPx, double heightPx) {
    pieces_->osdLayer.setViewSize(widthPx, heightPx);
    pieces_->input->setViewSize(widthPx, heightPx);
}

ui::OsdImages& GameRuntime::osdImages() { return *pieces_->osdImages; }

ui::OsdScripts& GameRuntime::osd() { return *pieces_->osd; }

ui::SceneEnvironment& GameRuntime::sceneEnvironment() { return pieces_->environment; }

// Runs timers one due time at a time, so timers that a run schedules before nowMs run too.
// Example: timers due at 10 and 30 with nowMs 25 run the one at 10, leave the one at 30, and end
// with the clock at 25.
void GameRuntime::advanceTo(double nowMs) {
    script::TimerQueue& timers = *scripts().environment().timers;
    while (!disposed_) {
        const std::optional<double> due = timers.nextDue();
        if (!due || *due > nowMs) break;
        timers.advanceTo(*due);
        timers.runDue();
        scripts().collectGarbage();
    }
    // The clock never moves back when nowMs is behind it.
    if (nowMs > timers.now()) timers.advanceTo(nowMs);
}

// takeCameraChange must run before the exchange because it writes batch_.camera. The exchange
// hands out the batch and leaves a default one for the next call.
ChangeBatch GameRuntime::takeChanges() {
    batch_.state = state_;
    batch_.render = pieces_->renderChanges.take();
    // The light is taken out, so each change is sent once.
    batch_.light = std::exchange(pieces_->light.latest, std::nullopt);
    takeCameraChange();
    batch_.osd = pieces_->osdLayer.takeChanges();
    batch_.stage = pieces_->osdLayer.takeStage();
    batch_.envmap = pieces_->environment.takeChange();
    batch_.audio = pieces_->audio->takeCommands();
    return std::exchange(batch_, ChangeBatch{});
}

void GameRuntime::exitAnswered(bool hostIsClosing) {
    // Does nothing unless the scripts asked to exit and the game has not exited yet.
    if (!exitRequested_ || state_ == GameState::Exited) return;
    // A host that is closing the application ends the game itself.
    if (hostIsClosing) return;
    shutDown();
}

void GameRuntime::shutDown() {
    dispose();
    state_ = GameState::Exited;
}

// disposed_ is set first, so a second call, the destructor after shutDown, or advanceTo's loop
// stops at once.
void GameRuntime::dispose() {
    if (disposed_) return;
    disposed_ = true;
    Pieces& pieces = *pieces_;
    // The ticks first (the loading screen's OSD tick among them), then the
    // scene, the render instances, cameras, animations and boxes, the object
    // store and the scripts' threads.
    if (pieces.ticks) pieces.ticks->stopAll();
    if (pieces.input) pieces.input->hotkeys().clear();
    if (pieces.scenePoll) pieces.scenePoll->tearDown();
    if (pieces.osd) pieces.osd->dispose();
    if (pieces.render) pieces.render->dispose();
    if (pieces.objects) pieces.objects->dispose();
    if (pieces.scripts) pieces.scripts->runtime().dispose();
    // The held Java values are dropped last, after the runtime they came from is disposed.
    loadingScreen_ = java::JavaValue();
    render_ = java::JavaValue();
}

}  // namespace velk::game
