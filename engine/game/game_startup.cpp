// Start-up: the game's own java.game.Init is constructed with the int 0, and
// in loading screen mode the game's loading screen runs beside it. Each step
// may wait for files (the page reads them later), so each one goes on to the
// next from its completion.
#include <array>
#include <format>
#include <memory>

#include "engine/base/ascii.h"
#include "engine/data/game_path.h"
#include "engine/game/game_runtime.h"
#include "engine/game/game_runtime_pieces.h"
#include "engine/game/source_context.h"

namespace velk::game {

namespace {

using java::intern;
using java::JavaObject;
using java::JavaValue;

constexpr std::string_view kGameFrontend = "java.game.Frontend";
constexpr std::string_view kRenderFrontend = "java.render.Frontend";
constexpr std::string_view kSavedControls = "save/controls/";

// The game's and the engine's script classes (resources' own scripts are read with their resources).
bool isScriptSource(std::string_view normalisedPath) {
    return (normalisedPath.starts_with("sl/scripts/") || normalisedPath.starts_with("system/scripts/")) &&
           (normalisedPath.ends_with(".java") || normalisedPath.ends_with(".class"));
}

// The sound fields of java.game.Frontend that read 0 without the game's own loading screen.
constexpr std::array<std::string_view, 8> kSoundFields = {"SFX_MONEY",  "SFX_QUESTION",  "SFX_OK",        "SFX_WARNING",
                                                          "SFX_NOTIF", "SFX_MENU_MOVE", "SFX_MENU_BACK", "SFX_MENU_SELECT"};
// The fields of java.render.Frontend that java.game.Frontend mirrors once
// its setFonts() has run, for scripts that address the older class.
constexpr std::array<std::string_view, 24> kMirroredFields = {
    "inputQueue",        "largeFont",          "mediumFont",           "smallFont",
    "largeFont_strong",  "smallFont_strong",   "largeFont_russian",    "largeFont_scale",
    "smallFont_scale",   "largeFont_strong_scale", "smallFont_strong_scale", "largeFont_russian_scale",
    "defLoadingPic",     "fadeRes",            "fadeRes_HD",           "pointers",
    "SFX_MONEY",         "SFX_QUESTION",       "SFX_OK",               "SFX_WARNING",
    "SFX_NOTIF",         "SFX_MENU_MOVE",      "SFX_MENU_BACK",        "SFX_MENU_SELECT"};

JavaValue nullValue() { return JavaValue::null(java::builtins().objectType); }

// Where a failing start-up's source lines come from: the sources the class
// runtime has loaded (read already, so nothing waits).
class LoadedSources final : public ScriptSourceFinder {
public:
    LoadedSources(script::JavaRuntime& runtime, script::ClassSources& files) : runtime_(runtime), files_(files) {}

    std::optional<ScriptSource> classSource(std::string_view fullName) override {
        const script::JavaRuntime::LoadedClass* loaded = runtime_.findClass(intern(fullName));
        if (!loaded || !loaded->source) return std::nullopt;
        return ScriptSource{displayPath(loaded->path), loaded->source};
    }

    std::optional<ScriptSource> sourceOfSimpleName(std::string_view simpleName) override {
        const std::string own = std::format("sl/scripts/game/src/{}.java", simpleName);
        if (const CatalogueRecord* record = files_.catalogue().get(asciiLower(own))) {
            if (Result<std::shared_ptr<const std::string>> text = files_.read(record->path); text && *text) {
                return ScriptSource{record->path, *text};
            }
        }
        const java::Symbol full = runtime_.resolveName(intern(simpleName));
        return full ? classSource(full->text) : std::nullopt;
    }

    std::optional<std::string> parentOf(std::string_view fullName) override {
        const std::optional<java::Symbol> parent = runtime_.parentOf(intern(fullName));
        return parent && *parent ? std::optional<std::string>((*parent)->text) : std::nullopt;
    }

private:
    // A catalogue path as the game folder spells it.
    std::string displayPath(const std::string& path) const {
        const Result<std::string> normalised = normalizeGamePath(path);
        if (!normalised) return path;
        const CatalogueRecord* record = files_.catalogue().get(*normalised);
        return record ? record->path : path;
    }

    script::JavaRuntime& runtime_;
    script::ClassSources& files_;
};

}  // namespace

void GameRuntime::start() {
    if (state_ != GameState::Starting || disposed_) return;
    // 1. Files first: the file natives' index, saved controls, the front end and parts packs.
    readStartupFiles([this] {
        // 2. The game's own java.lang.Object, when it ships one.
        loadShippedClass("lang", "Object", "java.lang.Object", [this] {
            // 3. The loading screen's classes and fonts.
            loadLoadingScreenClasses([this] {
                // 4. The engine's preset objects, then the entry report.
                presetObjects();
                report("info", kEntryReport);
                // 5. The game's own String, then Init.
                loadShippedClass("lang", "String", "java.lang.String", [this] {
                    scripts().loadClassAsync("java.game.Init", [this](Result<const java::ExecutableClass*> loaded) {
                        if (disposed_) return;
                        if (!loaded) return startupFailed(loaded.error());
                        // 6. The loading screen runs beside Init, whose constructor is the start-up.
                        startLoadingScreen();
                        constructInit();
                    });
                });
            });
        });
    });
}

void GameRuntime::readStartupFiles(std::function<void()> next) {
    VirtualFileSystem& files = *setup_.files;
    ResourceStore& store = *setup_.store;
    struct Reads {
        std::size_t open = 1;  // the one released below, after every read has started
        std::function<void()> next;
    };
    auto reads = std::make_shared<Reads>(Reads{1, std::move(next)});
    auto finishOne = [this, reads] {
        if (--reads->open == 0 && !disposed_) reads->next();
    };
    auto read = [this, reads, finishOne](const std::string& path, auto use) {
        ++reads->open;
        setup_.fetch(path, [this, finishOne, use](Result<std::vector<std::uint8_t>> bytes) {
            if (disposed_) return;
            use(std::move(bytes));
            finishOne();
        });
    };
    for (const CatalogueRecord& record : store.catalogue().files()) {
        files.indexOriginalPath(record.path);
        const Result<std::string> normalised = normalizeGamePath(record.path);
        if (!normalised || !normalised->starts_with(kSavedControls)) continue;
        read(record.path, [&files, path = *normalised](Result<std::vector<std::uint8_t>> bytes) {
            // A saved control file that cannot be read is as if absent.
            if (bytes) files.mountOriginal(path, Bytes(*bytes));
        });
    }
    if (setup_.readScriptsAhead) readScriptSourcesAhead();
    for (const char* pack : {"frontend.rpk", "pieces.rpk"}) {
        const CatalogueRecord* record = store.catalogue().get(pack);
        if (!record || store.isSettled(pack)) continue;
        read(record->path,
             [&store, pack](Result<std::vector<std::uint8_t>> bytes) { store.settlePack(pack, std::move(bytes)); });
    }
    finishOne();
}

void GameRuntime::readScriptSourcesAhead() {
    // Start-up does not wait for these: a class that needs a file still on
    // its way waits for that read alone.
    script::ClassSources& sources = pieces_->scripts->sources().sources();
    for (const CatalogueRecord& record : setup_.store->catalogue().files()) {
        const Result<std::string> normalised = normalizeGamePath(record.path);
        if (!normalised || !isScriptSource(*normalised)) continue;
        setup_.fetch(record.path, [this, &sources, path = record.path](Result<std::vector<std::uint8_t>> bytes) {
            if (disposed_) return;
            sources.settleFile(path, std::move(bytes));
        });
    }
}

void GameRuntime::loadShippedClass(std::string_view packageFolder, std::string_view simpleName, std::string className,
                                   std::function<void()> next) {
    if (!shipsScriptClass(setup_.store->catalogue(), packageFolder, simpleName)) return next();
    scripts().loadClassAsync(std::move(className),
                             [this, next = std::move(next)](Result<const java::ExecutableClass*> loaded) {
                                 if (disposed_) return;
                                 if (!loaded) return startupFailed(loaded.error());
                                 next();
                             });
}

void GameRuntime::loadLoadingScreenClasses(std::function<void()> next) {
    if (mode_ != StartMode::LoadingScreen) return next();
    scripts().loadClassAsync("java.render.LoadingScreen", [this, next](Result<const java::ExecutableClass*> screen) {
        if (disposed_) return;
        if (!screen) return startupFailed(screen.error());
        scripts().loadClassAsync(std::string(kRenderFrontend), [this, next](Result<const java::ExecutableClass*> front) {
            if (disposed_) return;
            if (!front) return startupFailed(front.error());
            // The render object's class, when the game ships it, so that the
            // scripts' calls on Frontend.render find its methods.
            loadShippedClass("render", "GfxEngine", "java.render.GfxEngine", [this, next] { startFonts(next); });
        });
    });
}

void GameRuntime::startFonts(std::function<void()> next) {
    // Frontend's statics are set up by the first call; the fonts load beside the rest of start-up.
    const Result<void> started = scripts().invokeAsync(
        JavaValue::classValue(intern(kRenderFrontend)), "setFonts", {}, [this](Result<JavaValue> done) {
            if (disposed_) return;
            if (!done) return report("error", "Frontend.setFonts: " + done.error().message());
            mirrorFrontendFields();
        });
    if (!started) return startupFailed(started.error());
    next();
}

void GameRuntime::mirrorFrontendFields() {
    script::JavaRuntime& runtime = scripts();
    const JavaValue front = JavaValue::classValue(intern(kRenderFrontend));
    for (std::string_view name : kMirroredFields) {
        Result<JavaValue> value = runtime.get(front, name);
        if (!value) continue;
        const java::Symbol owner = intern(kGameFrontend);
        if (!runtime.natives().setField(owner, intern(name), *value)) {
            (void)runtime.natives().registerField(kGameFrontend, name, std::move(*value));
        }
    }
}

void GameRuntime::presetObjects() {
    script::NativeRegistry& natives = scripts().natives();
    const bool withScreen = mode_ == StartMode::LoadingScreen;
    // The loading screen object, made without running its constructor.
    auto* screen = new JavaObject(intern(withScreen ? "java.render.LoadingScreen" : "java.lang.Object"));
    if (withScreen) {
        screen->insert(intern("init"), JavaValue::integer(0));
        screen->insert(intern("waitForUser"), JavaValue::integer(0));
        screen->insert(intern("waitForUserTimeLimit"), JavaValue::floating(-1));
        screen->insert(intern("loadingDialog"), nullValue());
        screen->insert(intern("flashTextThread"), nullValue());
        screen->insert(intern("fadeThread"), nullValue());
        screen->insert(intern("termSig"), JavaValue::object(new JavaObject(intern("java.lang.Object"))));
    }
    loadingScreen_ = JavaValue::object(screen);
    render_ = JavaValue::object(new JavaObject(intern("java.render.GfxEngine")));
    // A field registered twice (a second start) keeps the first registration's value.
    (void)natives.registerField(kGameFrontend, "loadingScreen", loadingScreen_);
    if (withScreen) {
        (void)natives.registerField(kRenderFrontend, "loadingScreen", loadingScreen_);
        (void)natives.registerField(kRenderFrontend, "render", render_);
        (void)natives.registerField(kGameFrontend, "render", render_);
    } else {
        for (std::string_view field : kSoundFields) (void)natives.registerField(kGameFrontend, field, JavaValue::integer(0));
    }
}

void GameRuntime::startLoadingScreen() {
    if (mode_ != StartMode::LoadingScreen) return;
    scripts().environment().system.loading = true;
    pieces_->ticks->every("osd", kTickPeriodMs, [this] {
        osdTick();
        return true;
    });
    const Result<void> started = scripts().invokeAsync(loadingScreen_, "run", {}, [this](Result<JavaValue> done) {
        if (!done && !disposed_) report("error", "LoadingScreen.run: " + done.error().message());
    });
    if (!started) report("error", "LoadingScreen.run: " + started.error().message());
}

void GameRuntime::constructInit() {
    const Result<void> started =
        scripts().constructAsync("java.game.Init", {JavaValue::integer(0)}, [this](Result<JavaValue> constructed) {
            if (disposed_) return;
            if (!constructed) return startupFailed(constructed.error());
            if (Result<void> dispatched = objects().dispatchQueuedEvents(); !dispatched) {
                return startupFailed(dispatched.error());
            }
            startupSucceeded();
        });
    if (!started) startupFailed(started.error());
}

void GameRuntime::startupSucceeded() {
    report("info", kStartupCompleted);
    state_ = GameState::Running;
    startTicks();
}

void GameRuntime::startupFailed(const Error& error) {
    LoadedSources sources(scripts(), pieces_->scripts->sources().sources());
    std::string message = withSourceContext(error.message(), sources);
    report("error", message);
    error_ = std::move(message);
    state_ = GameState::Failed;
    // What the scripts built so far stays live.
    startTicks();
}

}  // namespace velk::game
