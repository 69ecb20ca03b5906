#include "engine/abi/menu_exports.h"

#include <memory>
#include <string_view>

#include "engine/abi/answer.h"
#include "engine/ui/menu_preview.h"

namespace {

using velk::abi::answer;
using velk::abi::answerError;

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
    if (!result) return stop(result.error());
    velk::JsonWriter out;
    write(out, *result);
    return answer(out.take());
}

}  // namespace

extern "C" {

VelkStatus velk_menu_open(const char* source, std::uint32_t size) {
    openPreview().reset();
    auto made = velk::ui::MenuPreview::create(std::string_view(source, size));
    if (!made) return answerError(made);
    openPreview() = std::move(*made);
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
    if (!openPreview()) return answer({});
    velk::Result<void> exited = openPreview()->exit();
    openPreview().reset();
    if (!exited) return answerError(exited);
    return answer({});
}
}
