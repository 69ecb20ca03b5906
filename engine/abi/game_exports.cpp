/*
 * Runs at most one game at a time behind the velk_game_* exports, holding it in a function-local
 * static. Starting takes a game file source and a file system by handle, builds a GameRuntime
 * whose file reads go through a FileRequests queue, and starts it. Each event export forwards to
 * the runtime and answers a batch of the runtime's changes together with the files the game now
 * wants. The shell answers those reads through velk_game_provide_file or velk_game_fail_file,
 * which feed FileRequests and answer a fresh batch. The image exports answer raw bytes instead.
 */
#include "engine/abi/game_exports.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/abi/answer.h"
#include "engine/abi/audio_exports.h"
#include "engine/abi/core_memory.h"
#include "engine/abi/data_handles.h"
#include "engine/abi/imports.h"
#include "engine/game/file_requests.h"
#include "engine/game/game_runtime.h"
#include "engine/ui/osd_images.h"
#include "engine/ui/osd_layer.h"
#include "engine/ui/osd_scripts.h"
#include "engine/ui/scene_environment.h"

namespace {

using velk::abi::answer;
using velk::abi::answerError;

// The game and the reads it waits for; the reads go before the game does.
struct ActiveGame {
    // Declared before runtime, so it is destroyed after it; the runtime was built with this
    // queue's fetcher.
    velk::game::FileRequests requests;
    std::unique_ptr<velk::game::GameRuntime> runtime;

    ~ActiveGame() {
        if (runtime) runtime->dispose();
        requests.clear();
    }
};

std::unique_ptr<ActiveGame>& activeGame() {
    static std::unique_ptr<ActiveGame> game;
    return game;
}

VelkStatus noGame() { return answerError(velk::Error("No game is running")); }

// Takes the runtime's changes and the files requested since the last batch into one batch and
// answers it as JSON.
VelkStatus answerBatch(ActiveGame& game) {
    velk::game::ChangeBatch batch = game.runtime->takeChanges();
    batch.files = game.requests.takeRequested();
    return answer(velk::game::batchJson(batch));
}

// Text widths from the shell's surface, when it has one.
std::optional<double> shellTextMeasure(std::string_view text, double fontPx) {
    const double width = velk_import_measure_text(text.data(), static_cast<std::uint32_t>(text.size()), fontPx);
    // The negated test also catches NaN, so a negative or NaN width from the shell gives no
    // measure.
    if (!(width >= 0)) return std::nullopt;
    return width;
}

}  // namespace

extern "C" {

VelkStatus velk_game_start(std::int32_t source, std::int32_t fs, std::uint32_t flags) {
    velk::ResourceStore* store = velk::abi::dataSource(source);
    // Both handles are checked before the running game is torn down, so a released handle leaves
    // that game running; after the reset, a failing GameRuntime::create leaves no game at all.
    if (!store) return answerError(velk::Error("Game file source released"));
    velk::VirtualFileSystem* files = velk::abi::fileSystem(fs);
    if (!files) return answerError(velk::Error("Virtual file system released"));
    activeGame().reset();
    auto game = std::make_unique<ActiveGame>();
    auto runtime = velk::game::GameRuntime::create(
        velk::game::GameSetup{.store = store, .files = files, .fetch = game->requests.fetcher(), .readScriptsAhead = true,
                                 .audio = velk::abi::gameAudioFor(store)});
    if (!runtime) return answerError(runtime);
    game->runtime = std::move(*runtime);
    game->runtime->osd().setTextMeasure(shellTextMeasure);
    // The game is stored only after it has started, and the first answer is already a batch.
    game->runtime->start();
    activeGame() = std::move(game);
    return answerBatch(*activeGame());
}

VelkStatus velk_game_tick(double nowMs) {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    game->runtime->advanceTo(nowMs);
    return answerBatch(*game);
}

VelkStatus velk_game_provide_file(const char* path, std::uint32_t pathSize, std::uint8_t* bytes, std::uint32_t size) {
    // Owned from here on, on every path.
    const std::shared_ptr<const std::uint8_t> owned = velk::abi::adoptBlock(bytes);
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    // The bytes are copied into a vector for the queue, so the adopted block is only needed until
    // this returns; a call with no running game still consumes it.
    game->requests.provide(std::string(path, pathSize), std::vector<std::uint8_t>(owned.get(), owned.get() + size));
    return answerBatch(*game);
}

VelkStatus velk_game_fail_file(const char* path, std::uint32_t pathSize, const char* message,
                               std::uint32_t messageSize) {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    game->requests.fail(std::string(path, pathSize), std::string(message, messageSize));
    return answerBatch(*game);
}

VelkStatus velk_game_exit_answered(std::int32_t hostIsClosing) {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    game->runtime->exitAnswered(hostIsClosing != 0);
    return answerBatch(*game);
}

VelkStatus velk_game_key(const char* code, std::uint32_t codeSize, const char* key, std::uint32_t keySize,
                         std::uint32_t flags) {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    game->runtime->keyEvent(std::string_view(code, codeSize), std::string_view(key, keySize), flags);
    return answerBatch(*game);
}

VelkStatus velk_game_pointer(double viewX, double viewY, std::uint32_t buttons, double wheel) {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    game->runtime->pointerEvent(viewX, viewY, buttons, wheel);
    return answerBatch(*game);
}

VelkStatus velk_game_focus_lost() {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    game->runtime->focusLost();
    return answerBatch(*game);
}

VelkStatus velk_game_view_size(double widthPx, double heightPx) {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    game->runtime->setViewSize(widthPx, heightPx);
    return answerBatch(*game);
}

VelkStatus velk_game_osd_pointer(std::uint32_t element, std::int32_t kind) {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    // An out-of-range kind is dropped without an error and a batch is still answered; the slider
    // phase below is checked the same way.
    if (kind >= 0 && kind <= 2) game->runtime->osd().pointer(element, velk::ui::OsdPointerKind(kind));
    return answerBatch(*game);
}

VelkStatus velk_game_osd_slider(std::uint32_t element, std::int32_t phase, double viewX) {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    if (phase >= 0 && phase <= 2) game->runtime->osd().slider(element, velk::ui::OsdSliderPhase(phase), viewX);
    return answerBatch(*game);
}

VelkStatus velk_game_osd_drop(std::uint32_t target, std::uint32_t item) {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    game->runtime->osd().drop(target, item);
    return answerBatch(*game);
}

VelkStatus velk_game_osd_image(std::uint32_t image) {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    // Image bytes are answered as they are, not as a batch, so pending changes wait for the next
    // export that answers one.
    auto bytes = game->runtime->osdImages().bytes(image);
    if (!bytes) return answerError(bytes);
    return answer(std::string((*bytes)->begin(), (*bytes)->end()));
}

VelkStatus velk_game_osd_image_alpha(std::uint32_t image) {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    auto bytes = game->runtime->osdImages().alpha(image);
    if (!bytes) return answerError(bytes);
    return answer(std::string((*bytes)->begin(), (*bytes)->end()));
}

VelkStatus velk_game_envmap() {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    auto bytes = game->runtime->sceneEnvironment().bytes();
    if (!bytes) return answerError(bytes);
    return answer(std::string((*bytes)->begin(), (*bytes)->end()));
}

VelkStatus velk_game_video_ended(std::uint32_t element, std::int32_t failed) {
    ActiveGame* game = activeGame().get();
    if (!game) return noGame();
    game->runtime->osd().videoEnded(element, failed != 0);
    return answerBatch(*game);
}

VelkStatus velk_game_dispose() {
    // Resetting runs ActiveGame's destructor, which disposes the runtime and clears its reads;
    // with no game running it just answers empty.
    activeGame().reset();
    return answer({});
}
}
