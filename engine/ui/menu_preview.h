// The main menu preview: the game's own MainMenu.java run on its own,
// without the rest of the game, on the script evaluator with a small host
// that answers only what the menu's scripts use. The scripts build a
// sliding menu of items and ask for animations of the menu's visuals; the
// preview records both and hands them to the workbench's menu view, which
// moves through the items and reports the command of the one chosen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/data/json_writer.h"
#include "engine/script/java/java_value.h"

namespace velk::ui {

struct PreviewState {
    std::int32_t gameMode = 0;
    bool played = false;
    bool debugMode = false;
    bool hasCar = false;
};

// The music side of the scripts' Sound calls (music sets and channels).
class MenuMusic {
public:
    virtual ~MenuMusic() = default;
    // A Sound constant the music knows; nothing for others.
    virtual std::optional<std::int32_t> constant(std::string_view name) = 0;
    virtual void call(std::string_view method, std::span<const java::JavaValue> arguments) = 0;
};

struct MenuImage {
    std::string pack;
    std::uint32_t id = 0;
};

struct MenuItem {
    double width = 0, height = 0;
    std::int32_t depth = 0;
    MenuImage active;
    MenuImage disabled;
    std::int32_t command = 0;
    std::string label;
};

struct SlidingMenu {
    std::vector<MenuItem> items;
    std::int32_t selected = 0;
    std::int32_t active = 0;
    double speed = 0;
    double spacing = 0;
    double y = 0;
    std::optional<std::int32_t> executed;  // the command of the latest "select"
};

struct MenuMotion {
    std::string target;     // "center_line", "slider", "logo", "sublogo", ...
    std::string operation;  // "runAnimation", "reverseAnimation" or "teleport"
    double speed = 0;
    double steps = 0;
    double direction = 0;
    std::string axis;  // "X" or "Y"
};

struct MenuMessage {
    std::string text;
    std::uint32_t argb = 0xFF000000;
};

struct MenuEntered {
    const SlidingMenu* menu = nullptr;
    std::string version;
};

struct MenuAction {
    std::int32_t selected = 0;
    std::optional<std::int32_t> command;
};

class MenuPreviewHost;

class MenuPreview {
public:
    // Lowers MainMenu, Gates and (when the text has one) ColorBank from the
    // MainMenu source text ("MainMenu.enter missing", "MainMenu.exit
    // missing", "Gates.buildSlidingMenu missing").
    static Result<std::unique_ptr<MenuPreview>> create(std::string_view source, PreviewState state = {},
                                                       MenuMusic* music = nullptr);
    ~MenuPreview();

    // Runs MainMenu.enter(null); the window must then have a sliding menu
    // with items and a selection among them.
    Result<MenuEntered> enter();
    // "left", "right" or "select" through Gates.osdCommand.
    Result<MenuAction> dispatchMenuAction(std::string_view action);
    // The motions showPrimaryVisuals and cleanup record.
    Result<std::vector<MenuMotion>> primaryVisuals();
    Result<std::vector<MenuMotion>> cleanupVisuals();
    // One pass of Gates.run (loops stop after one pass); the message after it.
    Result<MenuMessage> tick();
    Result<void> exit();

    const SlidingMenu* menu() const;

private:
    explicit MenuPreview(std::unique_ptr<MenuPreviewHost> host);
    std::unique_ptr<MenuPreviewHost> host_;
    java::JavaValue mainMenu_;
    bool entered_ = false;
};

// JSON for the page: the entered menu, an action's outcome, motions, the message.
void writeMenuEntered(JsonWriter& out, const MenuEntered& entered);
void writeMenuAction(JsonWriter& out, const MenuAction& action);
void writeMenuMotions(JsonWriter& out, std::span<const MenuMotion> motions);
void writeMenuMessage(JsonWriter& out, const MenuMessage& message);

}  // namespace velk::ui
