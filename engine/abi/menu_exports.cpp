/*
 * Connects the main menu preview to the page. A single MenuPreview lives in a function-local
 * static; each export checks that it exists, forwards the call and writes the result as JSON. Any
 * failing preview call destroys the preview through stop, so later calls fail "No main menu
 * preview is open" until velk_menu_open runs again. The image exports at the end work without a
 * preview.
 */
#include "engine/abi/menu_exports.h"

#include <memory>
#include <string_view>

#include "engine/abi/answer.h"
#include "engine/abi/data_handles.h"
#include "engine/ui/image_chain.h"
#include "engine/ui/menu_preview.h"
#include "engine/ui/osd_images.h"

namespace {

using velk::abi::answer;
using velk::abi::answerError;

// The static is created on first use and shared by every export.
std::unique_ptr<velk::ui::MenuPreview>& openPreview() {
    static std::unique_ptr<velk::ui::MenuPreview> preview;
    return preview;
}

VelkStatus noPreview() { return answerError(velk::Error("No main menu preview is open")); }

// Answers a failure and closes the preview: a failing menu stops.
VelkStatus stop(const velk::Error& error) {
    openPreview().reset();
    return answerError(error);
}

template <typename T, typename Write>
VelkStatus answerJson(const velk::Result<T>& result, Write write) {
    // The preview is reset before the error is answered, so a single failure ends it.
    if (!result) return stop(result.error());
    velk::JsonWriter out;
    write(out, *result);
    return answer(out.take());
}

}  // namespace

extern "C" {

VelkStatus velk_menu_open(const char* source, std::uint32_t size) {
    // Opening first discards any preview already open, so a failed create leaves none open.
    openPreview().reset();
    auto made = velk::ui::MenuPreview::create(std::string_view(source, size));
    if (!made) return answerError(made);
    openPreview() = std::move(*made);
    // Entering can also fail; answerJson then closes the preview that was just created.
    return answerJson(openPreview()->enter(), velk::ui::writeMenuEntered);
}

VelkStatus velk_menu_action(const char* action, std::uint32_t size) {
    if (!openPreview()) return noPreview();
    return answerJson(openPreview()->dispatchMenuAction(std::string_view(action, size)), velk::ui::writeMenuAction);
}

VelkStatus velk_menu_primary() {
    if (!openPreview()) return noPreview();
    return answerJson(openPreview()->primaryVisuals(),
                      [](velk::JsonWriter& out, const auto& motions) { velk::ui::writeMenuMotions(out, motions); });
}

VelkStatus velk_menu_cleanup() {
    if (!openPreview()) return noPreview();
    return answerJson(openPreview()->cleanupVisuals(),
                      [](velk::JsonWriter& out, const auto& motions) { velk::ui::writeMenuMotions(out, motions); });
}

VelkStatus velk_menu_tick() {
    if (!openPreview()) return noPreview();
    return answerJson(openPreview()->tick(), velk::ui::writeMenuMessage);
}

VelkStatus velk_menu_close() {
    // Closing with nothing open succeeds, so close can safely be called twice.
    if (!openPreview()) return answer({});
    // The result of exit is kept while the preview is reset, so a failing exit still closes the
    // preview before its message is answered.
    velk::Result<void> exited = openPreview()->exit();
    openPreview().reset();
    if (!exited) return answerError(exited);
    return answer({});
}

VelkStatus velk_menu_image_source(std::int32_t source, const char* pack, std::uint32_t size, std::uint32_t id) {
    velk::ResourceStore* store = velk::abi::dataSource(source);
    if (!store) return answerError(velk::Error("Game file source released"));
    velk::Result<std::string> path = velk::ui::imageSourceFile(*store, std::string_view(pack, size), id);
    if (!path) return answerError(path);
    velk::JsonWriter out;
    out.beginObject().key("path").value(*path).endObject();
    return answer(out.take());
}

VelkStatus velk_menu_picture(const char* path, std::uint32_t pathSize, const std::uint8_t* bytes, std::uint32_t size,
                             std::int32_t part) {
    velk::Result<velk::ui::DisplayImage> shown =
        velk::ui::imageForDisplay(std::string_view(path, pathSize), velk::Bytes(bytes, size));
    if (!shown) return answerError(shown);
    // Any part other than 1 selects the main image bytes; an image without alpha answers an empty
    // string.
    const std::vector<std::uint8_t>& chosen = part == 1 ? shown->alpha : shown->bytes;
    return answer(std::string(chosen.begin(), chosen.end()));
}
}
