/*
 * Drives the menu scripts through MenuPreviewHost and turns what the host records into JSON for
 * the page. create() loads the classes and checks that the required methods exist. enter()
 * constructs MainMenu and runs its enter method, and every other call except exit() and menu()
 * fails until that has happened. dispatchMenuAction, primaryVisuals, cleanupVisuals and tick run
 * Gates methods on the host's window object. They then read back the sliding menu, the motions or
 * the message that the host collected while the script ran. exit() runs MainMenu.exit at most
 * once, and the write functions serialize the results field by field.
 */
#include "engine/ui/menu_preview.h"

#include <format>

#include "engine/ui/menu_preview_host.h"

namespace velk::ui {

namespace {

using java::JavaValue;

// The failure that the Gates-facing calls return before enter() has been called.
constexpr std::string_view kNotEntered = "MainMenu not entered";

// An image is written as {pack, id}, the pair that imageOf in the host takes from a resource
// value.
void writeImage(JsonWriter& out, const MenuImage& image) {
    out.beginObject().key("pack").value(image.pack).key("id").value(image.id).endObject();
}

}  // namespace

MenuPreview::MenuPreview(std::unique_ptr<MenuPreviewHost> host) : host_(std::move(host)) {}
MenuPreview::~MenuPreview() = default;

// The checks go by method name only, with any argument count. The required methods are named in
// order, so a source missing several of them reports only the first.
Result<std::unique_ptr<MenuPreview>> MenuPreview::create(std::string_view source, PreviewState state,
                                                         MenuMusic* music) {
    auto host = std::make_unique<MenuPreviewHost>(state, music);
    TRY(host->load(source));
    // Looks the class up among the classes the host lowered. A class absent from the source text
    // yields false here, not an error.
    const auto has = [&host](std::string_view className, std::string_view method) {
        const java::ExecutableClass* owner = host->scriptClass(className);
        if (!owner) return false;
        for (const auto& candidate : owner->methods) {
            if (candidate->name->text == method) return true;
        }
        return false;
    };
    if (!has("MainMenu", "enter")) return fail("MainMenu.enter missing");
    if (!has("MainMenu", "exit")) return fail("MainMenu.exit missing");
    if (!has("Gates", "buildSlidingMenu")) return fail("Gates.buildSlidingMenu missing");
    return std::unique_ptr<MenuPreview>(new MenuPreview(std::move(host)));
}

// Follows the window's "slider" field to the SlidingMenu that the host recorded for that object.
// The result is null while no Gates window exists, while its slider is still null, or when the
// slider was not made by createSlidingMenu.
const SlidingMenu* MenuPreview::menu() const {
    const JavaValue window = host_->window();
    java::JavaObject* object = window.object();
    const JavaValue* slider = object ? object->find(java::intern("slider")) : nullptr;
    return slider ? host_->menuOf(*slider) : nullptr;
}

// The menu must have at least one item, and its selected index must lie inside them. For example,
// 3 items with selected 3 fail, while selected 2 passes.
Result<MenuEntered> MenuPreview::enter() {
    if (entered_) return fail("MainMenu already entered");
    entered_ = true;
    // MainMenu is built through constructTop, which runs only its field initializers. enter(null)
    // is expected to create the Gates window and, through it, the slider.
    JavaValue mainMenu = TRY(host_->constructTop("MainMenu"));
    TRY(host_->run("MainMenu", "enter", mainMenu, {JavaValue::null(java::builtins().objectType)}));
    mainMenu_ = mainMenu;
    // mainMenu_ is stored only after enter returns successfully, so exit() skips a MainMenu whose
    // enter failed.
    const SlidingMenu* built = menu();
    if (!built || built->items.empty() || built->selected < 0 ||
        std::size_t(built->selected) >= built->items.size()) {
        return fail("MainMenu built no valid sliding menu");
    }
    return MenuEntered{built, host_->version()};
}

// The flow is action word, then Gates constant name, then constant value, then
// Gates.osdCommand(value) run on the window. Any action word other than the three listed fails
// before any script runs.
Result<MenuAction> MenuPreview::dispatchMenuAction(std::string_view action) {
    if (!entered_) return fail(std::string(kNotEntered));
    const std::string constant = action == "left"    ? "CMD_MENU_LEFT"
                                 : action == "right" ? "CMD_MENU_RIGHT"
                                 : action == "select" ? "CMD_MENU_SELECT"
                                                      : std::string();
    if (constant.empty()) return fail(std::format("Java menu action unavailable: {}", action));
    // The constant is looked up among the Gates constants first and then among its statics, so a
    // static field of that name also works.
    const std::optional<JavaValue> value = host_->gatesConstant(constant);
    SlidingMenu* slider = const_cast<SlidingMenu*>(menu());
    if (!value || !slider) return fail(std::format("Java menu action unavailable: {}", constant));
    if (!host_->scriptClass("Gates")->findMethod(java::intern("osdCommand"), 1)) return fail("Gates.osdCommand missing");
    // The executed command is cleared first. The returned command is therefore set only when this
    // osdCommand run made the slider execute a select; after left or right it stays null.
    slider->executed.reset();
    TRY(host_->run("Gates", "osdCommand", host_->window(), {*value}));
    return MenuAction{slider->selected, slider->executed};
}

Result<std::vector<MenuMotion>> MenuPreview::primaryVisuals() {
    if (!entered_) return fail(std::string(kNotEntered));
    // Anything takeMotions returns before the script runs is discarded. The list returned at the
    // end holds what was taken after the Gates call.
    host_->takeMotions();
    // A missing showPrimaryVisuals is not an error; the result is then whatever the host has
    // gathered, normally an empty list.
    if (host_->scriptClass("Gates")->findMethod(java::intern("showPrimaryVisuals"), 0)) {
        TRY(host_->run("Gates", "showPrimaryVisuals", host_->window(), {}));
    }
    return host_->takeMotions();
}

Result<std::vector<MenuMotion>> MenuPreview::cleanupVisuals() {
    if (!entered_) return fail(std::string(kNotEntered));
    host_->takeMotions();
    if (host_->scriptClass("Gates")->findMethod(java::intern("cleanup"), 0)) {
        TRY(host_->run("Gates", "cleanup", host_->window(), {}));
    }
    return host_->takeMotions();
}

// tick=true makes the host use invokeTick instead of invoke. The message returned is the host's
// current text and color, which only calls on the window's "message" Text object change.
Result<MenuMessage> MenuPreview::tick() {
    if (!entered_) return fail(std::string(kNotEntered));
    if (host_->scriptClass("Gates")->findMethod(java::intern("run"), 0)) {
        TRY(host_->run("Gates", "run", host_->window(), {}, true));
    }
    return host_->message();
}

Result<void> MenuPreview::exit() {
    // This is a no-op before enter() and after a previous exit(). Clearing mainMenu_ makes a
    // second exit() do nothing.
    if (!entered_ || mainMenu_.isNull()) return {};
    TRY(host_->run("MainMenu", "exit", mainMenu_, {JavaValue::null(java::builtins().objectType)}));
    mainMenu_ = JavaValue();
    return {};
}

// entered.menu must be non-null, as enter() guarantees. Doubles are narrowed to float on output.
void writeMenuEntered(JsonWriter& out, const MenuEntered& entered) {
    const SlidingMenu& menu = *entered.menu;
    out.beginObject().key("items").beginArray();
    for (const MenuItem& item : menu.items) {
        out.beginObject().key("width").value(float(item.width)).key("height").value(float(item.height));
        out.key("depth").value(item.depth).key("active");
        writeImage(out, item.active);
        out.key("disabled");
        writeImage(out, item.disabled);
        out.key("command").value(item.command).key("label").value(item.label).endObject();
    }
    out.endArray().key("selected").value(menu.selected).key("spacing").value(float(menu.spacing));
    out.key("y").value(float(menu.y)).key("speed").value(float(menu.speed));
    out.key("version").value(entered.version).endObject();
}

// "command" is written as JSON null when no select was executed by the action.
void writeMenuAction(JsonWriter& out, const MenuAction& action) {
    out.beginObject().key("selected").value(action.selected).key("command");
    if (action.command) out.value(*action.command);
    else out.null();
    out.endObject();
}

void writeMenuMotions(JsonWriter& out, std::span<const MenuMotion> motions) {
    out.beginArray();
    for (const MenuMotion& motion : motions) {
        out.beginObject().key("target").value(motion.target).key("operation").value(motion.operation);
        out.key("speed").value(float(motion.speed)).key("steps").value(float(motion.steps));
        out.key("direction").value(float(motion.direction)).key("axis").value(motion.axis).endObject();
    }
    out.endArray();
}

// The color goes out as the unsigned ARGB number.
void writeMenuMessage(JsonWriter& out, const MenuMessage& message) {
    out.beginObject().key("text").value(message.text).key("color").value(message.argb).endObject();
}

}  // namespace velk::ui
