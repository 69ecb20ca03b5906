/*
 * Connects the page's browser events to the script runtime. Key, pointer, focus and view-size
 * events update an InputState together with the button mask and last pointer position kept here.
 * poll and pollCooperative read the current controller and focus from script statics, evaluate
 * hotkeys against them, write each hotkey object's state field, queue the fired handler in the
 * GameObjectStore and dispatch queued events. Each controller gets a native ControllerState in a
 * field no script can name, created on first use. The alias policy installed by the constructor
 * decides from the hotkey table and controller bindings whether Digit1..Digit4 also press F1..F4,
 * and cursorEvent tracks the picked target and queues cursor events.
 */
#include "engine/ui/input_system.h"

#include <cmath>
#include <format>

#include "engine/script/java_runtime.h"
#include "engine/ui/input_keys.h"

namespace velk::ui {

namespace {

using java::intern;
using java::JavaObject;
using java::JavaValue;

// The engine keeps a controller's state in a field no script can name.
constexpr std::string_view kControllerSlot = "<input controller>";
// Bits 0..4 of the page's button mask map to kMouseFirstButton + 0..4.
constexpr std::int32_t kMouseButtons = 5;
// Browser wheel deltas come in steps of 100 per notch.
constexpr double kWheelStep = 100;

// Heap cell holding a controller's state, attached to the script object.
struct ControllerCell final : java::NativeCell {
    ControllerState state;
};

// Answers null for a non-object or a missing field, so chained reads such as currentController end
// in null rather than failing.
JavaValue fieldOf(const JavaValue& object, std::string_view name) {
    JavaObject* target = object.object();
    if (!target) return JavaValue();
    const JavaValue* field = target->find(intern(name));
    return field ? *field : JavaValue();
}

// Anything but a number reads as 0.
double numberOf(const JavaValue& value) { return value.isNumber() ? value.number() : 0; }

// Used in error messages, where a value with no type reads "null".
std::string typeLabel(const JavaValue& value) {
    const java::Symbol type = value.type();
    return type ? type->text : std::string("null");
}

// The camera commands (the hotkey's `command`) Digit1..Digit4 stand in for on F1..F4.
constexpr std::int32_t kDigitCameraCommands[4] = {7, 0, 8, 31};

// Space-separated coordinates for cursor event text, formatted as the runtime formats numbers.
std::string point(const WorldPoint& p) {
    return std::format("{} {} {}", java::formatNumber(p.x), java::formatNumber(p.y), java::formatNumber(p.z));
}

}  // namespace

InputSystem::InputSystem(script::JavaRuntime& runtime, script::GameObjectStore& store, Report report)
    : runtime_(runtime), store_(store), report_(std::move(report)) {
    // The lambda captures this, and state_ is a member, so the policy never outlives the system it
    // asks.
    state_.setDigitAliasPolicy([this](int index) { return digitActsAsFunctionKey(index); });
}

// ---------------------------------------------------------------- the page's events

bool InputSystem::key(std::string_view code, std::string_view key, std::uint32_t flags) {
    // A form-field event never counts a gadget, and the gadget callback is called only when set.
    const bool gadget = !(flags & key_flag::kFormField) && gadgetActive_ && gadgetActive_();
    return state_.browserKey(code, key, flags, gadget);
}

void InputSystem::pointer(double viewX, double viewY, std::uint32_t buttons, double wheel) {
    // Browser deltas become notches: 300 adds 3, and the sign is kept.
    if (std::isfinite(wheel) && wheel != 0) state_.addToAxis(kMouseDevice, kMouseWheel, wheel / kWheelStep);
    for (std::int32_t button = 0; button < kMouseButtons; ++button) {
        const std::uint32_t bit = 1u << button;
        // Only buttons whose bit differs from the previous mask are written.
        if ((buttons & bit) != (buttons_ & bit)) {
            (void)state_.setPhysicalAxis(kMouseDevice, kMouseFirstButton + button, (buttons & bit) ? 1 : 0, 0);
        }
    }
    // The mask is stored before the position checks, so buttons are tracked even without a view
    // size.
    buttons_ = buttons;
    if (!std::isfinite(viewX) || !std::isfinite(viewY) || viewWidth_ <= 0 || viewHeight_ <= 0) return;
    // Movement in the cursor's units: crossing the whole view is 2.
    const double x = viewX * 2 / viewWidth_ - 1;
    const double y = viewY * 2 / viewHeight_ - 1;
    // The first position after a reset only sets the reference, so no jump is added as movement.
    if (lastPointer_) {
        state_.addToAxis(kMouseDevice, kMouseX, x - lastPointer_->first);
        state_.addToAxis(kMouseDevice, kMouseY, y - lastPointer_->second);
    }
    lastPointer_ = {x, y};
    // The cursor is clamped, while the deltas above use unclamped values.
    state_.setCursorPosition(x, y);
}

void InputSystem::focusLost() {
    // Releases keys and all five button axes, and zeroes the mask so the next pointer event treats
    // each held button as new.
    state_.releaseKeys();
    for (std::int32_t button = 0; button < kMouseButtons; ++button) {
        (void)state_.setPhysicalAxis(kMouseDevice, kMouseFirstButton + button, 0, 0);
    }
    buttons_ = 0;
    lastPointer_.reset();
}

void InputSystem::setViewSize(double width, double height) {
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    viewWidth_ = width;
    viewHeight_ = height;
    // The old position was in the old scale, so the next event starts a fresh reference.
    lastPointer_.reset();
}

// ---------------------------------------------------------------- what the scripts read

JavaValue InputSystem::staticField(std::string_view className, std::string_view field) {
    // Only a class the game has loaded has statics to read; reading one must
    // not start loading classes from the input tick.
    if (!runtime_.findClass(intern(className))) return JavaValue();
    // A failed read answers null.
    Result<JavaValue> value = runtime_.get(JavaValue::classValue(intern(className)), field);
    return value ? *value : JavaValue();
}

JavaValue InputSystem::currentController() {
    // Input.cursor.controller, which is null if any link is missing.
    return fieldOf(staticField("java.io.Input", "cursor"), "controller");
}

JavaValue InputSystem::currentFocus() {
    const JavaValue queue = staticField("java.render.Frontend", "inputQueue");
    // For an array, its last item is the focus, and an empty array gives null.
    if (const java::JavaArray* array = queue.array()) return array->items.empty() ? JavaValue() : array->items.back();
    if (!queue.object()) return JavaValue();
    // A script vector: its last element.
    Result<JavaValue> size = runtime_.invoke(queue, "size", {});
    if (!size || numberOf(*size) < 1) return JavaValue();
    // The last element sits at index size - 1.
    Result<JavaValue> last = runtime_.invoke(queue, "elementAt", {JavaValue::integer(java::toInt32(numberOf(*size) - 1))});
    return last ? *last : JavaValue();
}

Result<ControllerState*> InputSystem::controllerOf(const JavaValue& controller) {
    JavaObject* object = controller.object();
    if (!object) return fail("Controller receiver is not a Java object: " + typeLabel(controller));
    const java::Symbol slot = intern(kControllerSlot);
    // Reuses the state when the hidden field holds a native payload.
    if (JavaValue* kept = object->find(slot); kept && kept->kind() == java::PayloadKind::Native) {
        return &static_cast<ControllerCell*>(kept->heapCell())->state;
    }
    auto* cell = new ControllerCell();
    // Stored in the hidden field so later calls find the same state.
    object->insert(slot, JavaValue::cell(slot, java::PayloadKind::Native, cell));
    return &cell->state;
}

double InputSystem::virtualAxis(const JavaValue& controller, std::int32_t axis, std::optional<std::int32_t> device) {
    if (!controller.object()) return 0;
    Result<ControllerState*> state = controllerOf(controller);
    if (!state) return 0;
    // ControllerState reads raw axes through this callback, optionally limited to one device.
    return (*state)->value(axis, [this](std::int32_t d, std::int32_t a) { return state_.axis(d, a); }, device);
}

// ---------------------------------------------------------------- hotkeys

void InputSystem::evaluateHotkeys(const JavaValue& controller, const JavaValue& focus) {
    // With no hotkeys, nothing is evaluated or written.
    if (hotkeys_.hotkeys().empty()) return;
    HotkeyEvaluation evaluation = hotkeys_.evaluate(
        [&focus](const Hotkey& hotkey) { return hotkey.global() || hotkey.owner.object() == focus.object(); },
        [&](const Hotkey& hotkey) -> double {
            if (hotkey.flags & hotkey_flag::kVirtualAxis) return virtualAxis(controller, hotkey.axis);
            if (hotkey.flags & hotkey_flag::kKeyboardAxis) return state_.axis(kKeyboardDevice, hotkey.axis);
            return 0;
        });
    const java::Symbol stateField = intern("state");
    // Each state is written as integer 1 or 0 into the object's state field, which is added if
    // absent.
    for (const HotkeyEvaluation::State& entry : evaluation.states) {
        if (JavaObject* object = entry.object.object()) {
            const JavaValue value = JavaValue::integer(entry.down ? 1 : 0);
            if (JavaValue* field = object->find(stateField)) {
                *field = value;
            } else {
                object->insert(stateField, value);
            }
        }
    }
    if (!evaluation.fired) return;
    // At most one fired hotkey is queued, and a failure is reported rather than returned.
    if (Result<void> queued = store_.queueHotkey(evaluation.fired->handler, evaluation.fired->object); !queued) {
        report_("error", "Java input: " + queued.error().message());
    }
}

void InputSystem::poll() {
    // Dispatches all queued events at once and reports a failure, whereas pollCooperative
    // dispatches cooperatively.
    evaluateHotkeys(currentController(), currentFocus());
    if (Result<void> delivered = store_.dispatchQueuedEvents(); !delivered) {
        report_("error", "Java input: " + delivered.error().message());
    }
}

void InputSystem::pollCooperative() {
    evaluateHotkeys(currentController(), currentFocus());
    dispatchCooperative();
}

void InputSystem::dispatchCooperative() {
    // Dispatch is skipped when nothing is pending.
    if (store_.pendingEvents() > 0) store_.dispatchQueuedEventsCooperative();
}

void InputSystem::clearPhysicalInput() {
    state_.clearPhysicalInput();
    // Disarms the hotkeys along with the raw state, and forgets the button mask and pointer
    // reference.
    hotkeys_.disarmAll();
    buttons_ = 0;
    lastPointer_.reset();
}

// Index 1 checks F2 and Digit2. True needs a keyboard hotkey on the F key that applies to the
// focus, whose command equals kDigitCameraCommands[index], whose owner has no hotkey on the digit,
// and whose digit the current controller does not bind.
bool InputSystem::digitActsAsFunctionKey(int index) {
    const std::int32_t functionKey = game_key::kF1 + index;
    const std::int32_t digit = game_key::kDigit1 + index;
    const JavaValue focus = currentFocus();
    const java::Symbol command = intern("command");
    for (const Hotkey& hotkey : hotkeys_.hotkeys()) {
        if (!(hotkey.flags & hotkey_flag::kKeyboardAxis) || hotkey.axis != functionKey) continue;
        if (!hotkey.global() && hotkey.owner.object() != focus.object()) continue;
        const JavaObject* object = hotkey.object.object();
        // find is non-const, hence the cast.
        const JavaValue* value = object ? const_cast<JavaObject*>(object)->find(command) : nullptr;
        // A missing or different command skips this hotkey.
        if (!value || numberOf(*value) != kDigitCameraCommands[index]) continue;
        // The owner must not use the digit itself.
        bool digitTaken = false;
        // Scans every hotkey; the F-key hotkey itself never matches the digit.
        for (const Hotkey& other : hotkeys_.hotkeys()) {
            digitTaken |= (other.flags & hotkey_flag::kKeyboardAxis) && other.axis == digit &&
                          other.owner.object() == hotkey.owner.object();
        }
        if (digitTaken) continue;
        const JavaValue controller = currentController();
        if (controller.object()) {
            Result<ControllerState*> state = controllerOf(controller);
            // A controller binding the digit ends the search with false instead of trying further
            // hotkeys.
            if (state && (*state)->bindsKey(digit)) return false;
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- cursor

void InputSystem::cursorEvent(std::int32_t kind, const std::optional<CursorTarget>& target, bool toTarget) {
    if (kind == cursor_event::kLeft) {
        // Clears the pick only when the same object and id leave.
        if (target && picked_ && picked_->gameObject.object() == target->gameObject.object() &&
            picked_->id == target->id) {
            picked_.reset();
        }
    } else if (target) {
        // Any other kind with a target becomes the pick and sets the picked world point.
        picked_ = target;
        state_.setPickedPosition(target->world);
    }

    const JavaValue cursor = fieldOf(staticField("java.io.Input", "cursor"), "cursor");
    const script::ObjectNode* cursorNode = cursor.isNull() ? nullptr : store_.nodeOf(cursor);
    // Without a cursor node no event is queued, but the pick above has already changed.
    if (!cursorNode) return;
    std::string details;
    if (target) {
        // Entered carries id and physics id, left carries the id, and other kinds add local and
        // world points.
        if (kind == cursor_event::kEntered) {
            details = std::format("{} {}", target->id, target->physicsId);
        } else if (kind == cursor_event::kLeft) {
            details = std::format("{}", target->id);
        } else {
            details = std::format("{} {} {}", target->id, point(target->local), point(target->world));
        }
    }
    // Kind, the cursor's resource id, then the details.
    const std::string text = std::format("{} {} {}", kind, cursorNode->resourceId, details);
    // The source is the target's object when it has one, otherwise the cursor.
    const JavaValue source = target && !target->gameObject.isNull() ? target->gameObject : cursor;
    if (Result<void> queued = store_.queueEvent(cursor, source, kCursorEventType, text); !queued) {
        report_("error", "Java input: " + queued.error().message());
    }
    // When asked, the target object gets its own copy.
    if (toTarget && target && !target->gameObject.isNull()) {
        if (Result<void> queued = store_.queueEvent(target->gameObject, source, kCursorEventType, text); !queued) {
            report_("error", "Java input: " + queued.error().message());
        }
    }
    // Queued cursor events are dispatched at once.
    dispatchCooperative();
}

}  // namespace velk::ui
