// Pointer input on the OSD's hit targets turned into the framework's own
// calls, each an asynchronous invocation: click(), activateText() and
// deactivateText() on pointer enter and leave, setValue() and sendMessage()
// for slider drags (only the latest position waits, one step at a time),
// decrease() and increase() for arrow keys, drop() for drag and drop.
#include <cmath>

#include "engine/script/natives/native_support.h"
#include "engine/ui/input_state.h"
#include "engine/ui/osd_scripts.h"

namespace velk::ui {

using java::intern;
using java::JavaObject;
using java::JavaValue;

namespace {

constexpr std::string_view kSliderClass = "java.render.osd.Slider";
constexpr std::string_view kStringInputClass = "java.render.osd.StringInput";
constexpr std::string_view kFileRequesterClass = "java.render.osd.dialog.FileRequesterDialog";
constexpr std::string_view kInventoryPanelClass = "java.game.InventoryPanel";
constexpr double kFocusHookPeriodMs = 20;
// The colour of a disabled gadget's label while pointed at.
constexpr std::uint32_t kDisabledLabelColour = 0x70C0C0C0u;
constexpr std::int32_t kCursorEnter = 15;
constexpr std::int32_t kCursorLeave = 16;
// A slider is found from its box's gadget or up to three parents above it.
constexpr int kSliderParents = 3;

}  // namespace

// Returns the box's cached gadget while that gadget's `phy` still points at this box; otherwise it
// searches the group's `gadget` list through the script runtime's size() and elementAt() calls. A
// match is cached in the box, watched and recorded in cachedGadgets_. It returns an empty value
// when there is no group, no list, a failed size() call, or no match.
JavaValue OsdScripts::gadgetOf(BoxState& box, const JavaObject* phy) {
    if (!box.group) return JavaValue();
    if (box.gadget && field(JavaValue::object(box.gadget), "phy").object() == phy) return JavaValue::object(box.gadget);
    // The cache is cleared before the search, so a failed search leaves no stale gadget behind.
    box.gadget = nullptr;
    const JavaValue gadgets = field(JavaValue::object(box.group), "gadget");
    if (!gadgets.object()) return JavaValue();
    Result<JavaValue> size = runtime_.invoke(gadgets, "size", {});
    if (!size || !size->isNumber()) return JavaValue();
    // From the last to the first: a later gadget of the same box wins.
    for (std::int32_t i = java::toInt32(size->number()) - 1; i >= 0; --i) {
        Result<JavaValue> element = runtime_.invoke(gadgets, "elementAt", {JavaValue::integer(i)});
        if (element && element->object() && field(*element, "phy").object() == phy) {
            box.gadget = element->object();
            watch(box.gadget);
            cachedGadgets_.insert(box.gadget);
            return *element;
        }
    }
    return JavaValue();
}

// Adds the `label.txt` object of every gadget that has a `rect` object to `labels`. Gadgets
// without a rect, and failed elementAt() calls, are skipped. The set ignores duplicates.
void OsdScripts::collectButtonLabels(JavaObject* group, std::unordered_set<const JavaObject*>& labels) {
    const JavaValue gadgets = field(JavaValue::object(group), "gadget");
    if (!gadgets.object()) return;
    Result<JavaValue> size = runtime_.invoke(gadgets, "size", {});
    if (!size || !size->isNumber()) return;
    const std::int32_t count = java::toInt32(size->number());
    for (std::int32_t i = 0; i < count; ++i) {
        Result<JavaValue> gadget = runtime_.invoke(gadgets, "elementAt", {JavaValue::integer(i)});
        if (!gadget || !gadget->object() || !field(*gadget, "rect").object()) continue;
        const JavaValue label = field(field(*gadget, "label"), "txt");
        if (label.object()) labels.insert(label.object());
    }
}

// Checks at most kSliderParents + 1 objects: the box's gadget, then up to three `parent` links.
// Any disabled object on the way ends the walk with an empty value, even if a slider sits above
// it. Example: a plain gadget whose parent is a Slider returns that parent at step 1.
JavaValue OsdScripts::sliderOf(const JavaObject* phy, BoxState& box) {
    JavaValue at = gadgetOf(box, phy);
    for (int step = 0; step <= kSliderParents && at.object(); ++step) {
        if (numberField(at, "disabled", 0) != 0) return JavaValue();
        if (isA(at, kSliderClass)) return at;
        at = field(at, "parent");
    }
    return JavaValue();
}

void OsdScripts::pointer(OsdElementId element, OsdPointerKind kind) {
    // An element with no box is a decal. Only clicks reach clickDecal, and enter and leave are
    // dropped.
    const JavaObject* phy = boxOfElement(element);
    if (!phy) {
        if (kind == OsdPointerKind::Click) clickDecal(element);
        return;
    }
    // at() throws std::out_of_range if the box is not in boxes_.
    BoxState& box = boxes_.at(phy);
    switch (kind) {
        case OsdPointerKind::Click: click(phy, box); break;
        case OsdPointerKind::Enter: enter(phy, box); break;
        case OsdPointerKind::Leave: leave(phy, box); break;
    }
}

void OsdScripts::click(const JavaObject* phy, BoxState& box) {
    // Hidden boxes ignore clicks.
    if (!layer_.visible(box.element)) return;
    // A slider's box answers drags and arrow keys only.
    if (sliderOf(phy, box).object()) return;
    const JavaValue gadget = gadgetOf(box, phy);
    if (!gadget.object() || numberField(gadget, "disabled", 0) != 0) return;
    const JavaValue osd = osdOf(JavaValue::object(box.group));
    const JavaValue active = field(osd, "actGadget");
    if (active.object() && active.object() != gadget.object() && isA(active, kStringInputClass)) {
        // Leaving a string input for another gadget takes its text along.
        const JavaValue input = field(active, "inputString");
        Result<void> copied =
            runtime_.set(osd, intern("stringValue"), input.isText() ? input : JavaValue::text(std::string()));
        // A failed copy is reported, but the click still goes ahead.
        if (!copied) fail(copied.error().message());
        // In a file requester, a gadget with cmd 0 is clicked only after the string input's
        // sendMessage() completes, so the input's message is handled first.
        if (numberField(gadget, "cmd", 0) == 0 && isA(field(osd, "globalHandler"), kFileRequesterClass)) {
            call(active, "sendMessage", {}, [this, gadget] { call(gadget, "click", {}); });
            return;
        }
    }
    call(gadget, "click", {});
}

void OsdScripts::enter(const JavaObject* phy, BoxState& box) {
    const JavaValue gadget = gadgetOf(box, phy);
    // Gadgets marked nofocus, and boxes without a gadget, leave `focused` unset.
    if (!gadget.object() || numberField(gadget, "nofocus", 0) != 0) return;
    const JavaValue group = JavaValue::object(box.group);
    const JavaValue osd = osdOf(group);
    box.focused = true;
    const JavaValue pointed = field(osd, "pointedGadget");
    // The box is already the pointed one, so the cursor report and the focus hook are skipped too.
    if (pointed.object() == gadget.object()) return;
    const auto activate = [this, osd, group, gadget] {
        call(osd, "activateText", {group, gadget}, [this, gadget] { applyDisabledColour(gadget); });
    };
    // The old pointed gadget's text is deactivated first, and activateText runs from its
    // completion, so the two calls never overlap.
    if (pointed.object()) {
        call(osd, "deactivateText", {}, activate);
    } else {
        activate();
    }
    if (cursor_) cursor_(kCursorEnter, cursorTarget(phy, box));
    const JavaValue handler = field(osd, "globalHandler");
    // The focus hook runs only for an inventory panel whose `inv.caller` is null.
    if (isA(handler, kInventoryPanelClass) && field(field(handler, "inv"), "caller").object() == nullptr) {
        scheduleFocusHook(phy);
    }
}

// `hookScheduled` keeps at most one pending timer per box. The timer holds a weak reference to
// alive_, so it does nothing once that has expired. It looks the box up again by phy, because the
// box may have been removed in the meantime.
void OsdScripts::scheduleFocusHook(const JavaObject* phy) {
    script::TimerQueue* timers = runtime_.environment().timers;
    const auto found = boxes_.find(phy);
    if (!timers || found == boxes_.end() || found->second.hookScheduled) return;
    found->second.hookScheduled = true;
    std::weak_ptr<bool> alive = alive_;
    timers->add(kFocusHookPeriodMs, [this, alive, phy] {
        if (alive.expired()) return;
        const auto box = boxes_.find(phy);
        if (box == boxes_.end()) return;
        box->second.hookScheduled = false;
        // The chain stops here when the box loses focus, is hidden or has no group. Otherwise it
        // keeps calling focusHook every kFocusHookPeriodMs.
        if (!box->second.focused || !layer_.visible(box->second.element) || !box->second.group) return;
        const JavaValue handler = field(osdOf(JavaValue::object(box->second.group)), "globalHandler");
        if (!isA(handler, kInventoryPanelClass)) return;
        // Never two at once: a call still running lets this turn pass.
        if (!box->second.hookRunning) {
            box->second.hookRunning = true;
            call(handler, "focusHook", {}, [this, phy] {
                if (const auto still = boxes_.find(phy); still != boxes_.end()) still->second.hookRunning = false;
            });
        }
        // The timer is rescheduled even while a focusHook call is still running; that turn simply
        // makes no call.
        scheduleFocusHook(phy);
    });
}

void OsdScripts::leave(const JavaObject* phy, BoxState& box) {
    // Focus is cleared and the cursor is told before any gadget check, so every leave reaches
    // cursor_.
    box.focused = false;
    if (cursor_) cursor_(kCursorLeave, cursorTarget(phy, box));
    const JavaValue gadget = gadgetOf(box, phy);
    if (!gadget.object()) return;
    const JavaValue osd = osdOf(JavaValue::object(box.group));
    // deactivateText() is called only if this gadget is the pointed one. The disabled colour is
    // then reapplied after it finishes, or at once otherwise.
    if (field(osd, "pointedGadget").object() == gadget.object()) {
        call(osd, "deactivateText", {}, [this, gadget] { applyDisabledColour(gadget); });
    } else {
        applyDisabledColour(gadget);
    }
}

// Any part that cannot be found stays at its default. Both the local and the world point take the
// box's position.
CursorTarget OsdScripts::cursorTarget(const JavaObject* phy, const BoxState& box) const {
    CursorTarget target;
    if (box.group) {
        target.gameObject = JavaValue::object(box.group);
        if (const script::ObjectNode* node = store_.nodeOf(target.gameObject)) target.id = node->resourceId;
    }
    if (const script::ObjectNode* node = store_.nodeOf(JavaValue::object(const_cast<JavaObject*>(phy)))) {
        target.physicsId = node->resourceId;
    }
    if (box.position) target.local = target.world = WorldPoint{box.position->x, box.position->y, box.position->z};
    return target;
}

void OsdScripts::applyDisabledColour(const JavaValue& gadget) {
    // Only disabled gadgets whose `label.txt` has a TextState get recoloured. The colour
    // overwrites argb, and the text is restyled.
    if (numberField(gadget, "disabled", 0) == 0) return;
    const JavaValue label = field(field(gadget, "label"), "txt");
    TextState* state = label.object() ? text(label.object()) : nullptr;
    if (!state) return;
    state->argb = kDisabledLabelColour;
    styleText(label.object(), *state);
}

void OsdScripts::slider(OsdElementId element, OsdSliderPhase phase, double viewX) {
    const JavaObject* phy = boxOfElement(element);
    if (!phy) return;
    if (phase == OsdSliderPhase::Press) {
        // A press captures the box only if it is visible and resolves to an enabled slider. Later
        // phases are accepted only for the captured box.
        if (!layer_.visible(element) || !sliderOf(phy, boxes_.at(phy)).object()) return;
        capturedSlider_ = phy;
    } else if (capturedSlider_ != phy) {
        return;  // no drag of this box under way (or it ended when the box went out of sight)
    }
    // Only the latest position waits for its turn.
    pendingDrag_ = SliderStep{phy, viewToStageX(layer_.stage(), viewX), 0};
    // Release clears the capture, but its own position stays queued and still runs.
    if (phase == OsdSliderPhase::Release) capturedSlider_ = nullptr;
    runSliderQueue();
}

void OsdScripts::sliderStep(OsdElementId element, int direction) {
    const JavaObject* phy = boxOfElement(element);
    if (!phy || direction == 0 || !sliderOf(phy, boxes_.at(phy)).object()) return;
    // Arrow steps are all queued, each normalised to -1 or +1, unlike drag positions, of which
    // only the latest is kept.
    sliderSteps_.push_back(SliderStep{phy, std::nullopt, direction < 0 ? -1 : 1});
    runSliderQueue();
}

bool OsdScripts::arrowKey(std::string_view code, std::uint32_t flags) {
    constexpr std::uint32_t kModifiers = key_flag::kCtrl | key_flag::kMeta | key_flag::kAlt;
    // Only a key-down without Ctrl, Meta or Alt, outside text composition and form fields, counts.
    if (!(flags & key_flag::kDown) || (flags & (kModifiers | key_flag::kComposing | key_flag::kFormField))) return false;
    const int direction = code == "ArrowLeft" ? -1 : code == "ArrowRight" ? 1 : 0;
    if (direction == 0) return false;
    // The first focused, visible slider box found takes the step. Returning true tells the caller
    // the key was used.
    for (auto& [phy, box] : boxes_) {
        if (!box.focused || !box.element || !layer_.visible(box.element) || !sliderOf(phy, box).object()) continue;
        sliderStep(box.element, direction);
        return true;
    }
    return false;
}

void OsdScripts::runSliderQueue() {
    // Only one slider call runs at a time. Queued arrow steps go before the pending drag position.
    if (sliderBusy_) return;
    SliderStep step;
    if (!sliderSteps_.empty()) {
        step = sliderSteps_.front();
        sliderSteps_.pop_front();
    } else if (pendingDrag_) {
        step = *pendingDrag_;
        pendingDrag_.reset();
    } else {
        return;
    }
    const auto found = boxes_.find(step.phy);
    // A step whose box is gone, or no longer resolves to an enabled slider, is dropped and the
    // next one is tried.
    if (found == boxes_.end()) return runSliderQueue();
    const JavaValue slider = sliderOf(step.phy, found->second);
    if (!slider.object()) return runSliderQueue();

    // Every completion clears the busy flag and pulls the next step, so the queue drains one call
    // at a time.
    const auto next = [this] {
        sliderBusy_ = false;
        runSliderQueue();
    };
    if (!step.stageX) {
        sliderBusy_ = true;
        call(slider, step.direction < 0 ? "decrease" : "increase", {}, next);
        return;
    }
    // The stage x is turned into a slider value from the slider's `x0`, `x1`, `a` and `b` fields,
    // with NaN for any that are missing. No value means the step is skipped.
    const std::optional<double> value =
        sliderValue(layoutOf(JavaValue::object(found->second.group)), *step.stageX, numberField(slider, "x0", NAN), numberField(slider, "x1", NAN),
                    numberField(slider, "a", NAN), numberField(slider, "b", NAN));
    if (!value) return runSliderQueue();
    sliderBusy_ = true;
    const double before = numberField(slider, "value", NAN);
    call(slider, "setValue", {JavaValue::floating(static_cast<float>(*value))}, [this, slider, before, next] {
        const double after = numberField(slider, "value", NAN);
        // sendMessage() follows only when setValue() changed `value`. NaN before and after counts
        // as unchanged.
        if (after != before && !(std::isnan(after) && std::isnan(before))) {
            call(slider, "sendMessage", {}, next);
        } else {
            next();
        }
    });
}

void OsdScripts::drop(OsdElementId target, OsdElementId item) {
    const JavaObject* targetPhy = boxOfElement(target);
    const JavaObject* itemPhy = boxOfElement(item);
    // Both boxes must be visible and their gadgets enabled, and the target must have `dropEnabled`
    // set.
    if (!targetPhy || !itemPhy || !layer_.visible(target) || !layer_.visible(item)) return;
    const JavaValue targetGadget = gadgetOf(boxes_.at(targetPhy), targetPhy);
    const JavaValue itemGadget = gadgetOf(boxes_.at(itemPhy), itemPhy);
    if (!targetGadget.object() || !itemGadget.object()) return;
    if (numberField(targetGadget, "disabled", 0) != 0 || numberField(itemGadget, "disabled", 0) != 0) return;
    if (numberField(targetGadget, "dropEnabled", 0) == 0) return;
    // An inventory's gadget is offered only to gadgets of other Osds that
    // say what they take (a tooltip).
    const JavaValue itemOsd = osdOf(JavaValue::object(boxes_.at(itemPhy).group));
    if (isA(field(itemOsd, "globalHandler"), kInventoryPanelClass)) {
        const JavaValue targetOsd = osdOf(JavaValue::object(boxes_.at(targetPhy).group));
        const JavaValue tooltip = field(targetGadget, "tooltip");
        if (targetOsd.object() == itemOsd.object() || !tooltip.isText() || tooltip.text().empty()) return;
    }
    call(targetGadget, "drop", {itemGadget});
}

void OsdScripts::videoEnded(OsdElementId element, bool) {
    // Only the element currently held as the video is removed. The second argument is ignored.
    if (video_ != element) return;
    layer_.remove(element);
    video_.reset();
}

}  // namespace velk::ui
