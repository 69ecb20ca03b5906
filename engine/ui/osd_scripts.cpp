/*
 * Ties script objects (texts, PhysicsRef boxes, rectangle render instances, decal buttons) to OSD
 * layer elements, keeping per-object state in maps keyed by those objects and reapplying the
 * visibility rule to every element in sync(). The constructor registers this object as a collector
 * side table, so forget() hears of each watched cell that goes, and installs it as the render's
 * OSD hooks; dispose() unhooks the render and clears every map. Image settle notices from
 * OsdImages update the elements waiting on that image. Asynchronous script calls go through
 * call(), whose completions are dropped once dispose() has replaced the alive flag.
 */
#include "engine/ui/osd_scripts.h"

#include <algorithm>
#include <cmath>

#include "engine/script/natives/native_support.h"

namespace velk::ui {

using java::intern;
using java::JavaObject;
using java::JavaValue;

namespace {

// Boxes and rectangles are hidden unless their group says otherwise; texts shown.
constexpr double kTextActiveDefault = 1;
// These are only fallbacks for a missing or non-numeric `active`; a numeric `active` on the group
// always decides, and only the value 0 hides.
constexpr double kBoxActiveDefault = 0;

}  // namespace

OsdScripts::OsdScripts(script::JavaRuntime& runtime, script::GameObjectStore& store,
                       script::render::ScriptRender& render, OsdLayer& layer, OsdImages& images,
                       script::render::RenderChangeSink& scene)
    : runtime_(runtime), store_(store), render_(render), layer_(layer), images_(images), scene_(scene) {
    // Until removeSideTable in the destructor, every object passed to watch() reaches forget()
    // when the collector drops it.
    java::cellCollector().addSideTable(this);
    render_.setOsdHooks(this);
    // An element may have been given another image since it was queued, so only elements whose
    // current record still names this image are updated; the entry is then erased, so each queued
    // list is handled on one settle only.
    images_.onSettled([this](std::uint32_t image, OsdImageState state) {
        const auto found = elementsByImage_.find(image);
        if (found == elementsByImage_.end()) return;
        for (const OsdElementId element : found->second) {
            if (const auto record = layer_.record(element); record && record->image == image) {
                layer_.setImage(element, image, state);
            }
        }
        elementsByImage_.erase(found);
    });
}

OsdScripts::~OsdScripts() {
    // dispose() runs before the side table is removed, so the maps are already empty and the
    // render hooks released by then.
    dispose();
    java::cellCollector().removeSideTable(this);
}

// ---- script values ----

JavaValue OsdScripts::field(const JavaValue& object, std::string_view name) const {
    // The string overloads intern the name on every call; the symbol overloads with static symbols
    // serve the sync's hot paths.
    return field(object, intern(name));
}

double OsdScripts::numberField(const JavaValue& object, std::string_view name, double fallback) const {
    return numberField(object, intern(name), fallback);
}

JavaValue OsdScripts::field(const JavaValue& object, java::Symbol name) const {
    JavaObject* target = object.object();
    // A non-object or a missing field yields an empty JavaValue, so callers can chain lookups
    // without checking each step.
    if (!target) return JavaValue();
    const JavaValue* value = target->find(name);
    return value ? *value : JavaValue();
}

double OsdScripts::numberField(const JavaValue& object, java::Symbol name, double fallback) const {
    JavaObject* target = object.object();
    const JavaValue* value = target ? target->find(name) : nullptr;
    // A field holding a non-number, such as a string or an object, gives the fallback just as a
    // missing one does.
    if (!value || !value->isNumber()) return fallback;
    return value->number();
}

bool OsdScripts::isA(const JavaValue& value, std::string_view className) {
    // A non-object answers false without asking the runtime.
    return value.object() && runtime_.isInstance(value, intern(className));
}

JavaValue OsdScripts::osdOf(const JavaValue& owner) const {
    static const java::Symbol kOsd = intern("osd");
    const JavaValue osd = field(owner, kOsd);
    // A Group with an object `osd` resolves to that Osd; an Osd itself, or anything without one,
    // is returned unchanged, so both kinds of owner work here.
    return osd.object() ? osd : owner;
}

ViewportLayout OsdScripts::layoutOf(const JavaValue& owner) {
    static const java::Symbol kViewport = intern("vp");
    JavaValue viewport = field(osdOf(owner), kViewport);
    // The Osd's `vp` is preferred; the owner's own `vp` is the second choice, and with neither, or
    // with no render record for it, the layout is the default one.
    if (!viewport.object()) viewport = field(owner, kViewport);
    const script::ObjectNode* node = viewport.object() ? store_.nodeOf(viewport) : nullptr;
    const script::render::ViewportRecord* record = node ? render_.viewport(node->id) : nullptr;
    if (!record) return ViewportLayout{};
    return ViewportLayout{double(record->priority), record->left, record->top, record->width, record->height};
}

OsdScripts::OsdValues OsdScripts::osdValues(const JavaValue& osd) const {
    // Each value falls back to 1 when the Osd lacks it or it is not a number.
    return OsdValues{numberField(osd, "vpAspect", 1), numberField(osd, "vpWidth", 1), numberField(osd, "vpHeight", 1)};
}

bool OsdScripts::ruleShows(const JavaValue& group, double defaultActive) const {
    static const java::Symbol kActive = intern("active");
    static const java::Symbol kCamera = intern("cam");
    // For example, a group with active 1 whose Osd's cam is a Vector shows; active 0, a null or
    // Void cam, a non-object cam or no group at all hides.
    if (!group.object()) return false;
    if (numberField(group, kActive, defaultActive) == 0) return false;
    const JavaValue camera = field(osdOf(group), kCamera);
    return !camera.isNull() && camera.kind() != java::PayloadKind::Void && camera.object();
}

void OsdScripts::watch(JavaObject* object) {
    // Null is ignored; anything watched later reaches forget().
    if (!object) return;
    java::cellCollector().watch(object);
}

// ---- lookups ----

OsdScripts::TextState* OsdScripts::text(const JavaObject* object) {
    // The pointer stays valid until that entry is erased by dropText or dispose.
    const auto found = texts_.find(object);
    return found == texts_.end() ? nullptr : &found->second;
}

std::optional<OsdElementId> OsdScripts::textElement(const JavaObject* object) const {
    const auto found = texts_.find(object);
    if (found == texts_.end()) return std::nullopt;
    return found->second.element;
}

std::optional<OsdElementId> OsdScripts::boxElement(const JavaObject* object) const {
    const auto found = boxes_.find(object);
    // A box whose element is still 0 (not yet placed) reports none, whereas textElement returns
    // whatever element the text has.
    if (found == boxes_.end() || !found->second.element) return std::nullopt;
    return found->second.element;
}

std::optional<OsdElementId> OsdScripts::rectangleElement(script::NodeId node) const {
    const auto found = rectangles_.find(node);
    if (found == rectangles_.end()) return std::nullopt;
    return found->second.element;
}

const JavaObject* OsdScripts::boxOfElement(OsdElementId element) const {
    const auto found = boxByElement_.find(element);
    return found == boxByElement_.end() ? nullptr : found->second;
}

// ---- the periodic sync ----

void OsdScripts::sync() {
    std::unordered_set<const JavaObject*> buttonLabels;
    std::unordered_set<JavaObject*> groups;
    // In element order, not the maps' (addresses): the records a sync makes
    // come out in the same order on every run.
    std::vector<std::pair<OsdElementId, const JavaObject*>> ordered;
    // The vector is reused for the texts below, so it is reserved for the larger of the two maps.
    ordered.reserve(std::max(boxes_.size(), texts_.size()));
    for (const auto& [object, box] : boxes_) {
        if (box.element) ordered.emplace_back(box.element, object);
    }
    // Pairs sort by element id first, so the object addresses never decide the order.
    std::sort(ordered.begin(), ordered.end());
    for (const auto& [element, object] : ordered) {
        BoxState& box = boxes_.at(object);
        // A box without a group gets an empty value, which ruleShows always hides.
        const bool shown = ruleShows(box.group ? JavaValue::object(box.group) : JavaValue(), kBoxActiveDefault);
        layer_.setRuleVisible(box.element, shown);
        syncNightRaceBackdrop(box, shown);
        // A drag whose box went out of sight ends.
        if (!shown && capturedSlider_ == object) {
            capturedSlider_ = nullptr;
            pendingDrag_.reset();
        }
        // The set keeps each group once, so collectButtonLabels scans its gadgets a single time
        // per sync.
        if (box.group) groups.insert(box.group);
    }
    // The labels of image buttons: one pass over each group's gadgets.
    for (JavaObject* group : groups) collectButtonLabels(group, buttonLabels);
    static const java::Symbol kRenderInstance = intern("renderinst");
    // Rebuilt from scratch each sync, so between syncs it reflects only what the last sync found.
    followers_.clear();
    ordered.clear();
    for (const auto& [object, state] : texts_) ordered.emplace_back(state.element, object);
    std::sort(ordered.begin(), ordered.end());
    for (const auto& [element, object] : ordered) {
        TextState& state = texts_.at(object);
        // JavaValue::object takes a non-const pointer; the value is only read here.
        if (const JavaObject* followed = field(JavaValue::object(const_cast<JavaObject*>(object)), kRenderInstance).object()) {
            followers_[followed].push_back(object);
        }
        layer_.setRuleVisible(state.element, ruleShows(state.owner ? JavaValue::object(state.owner) : JavaValue(),
                                                       kTextActiveDefault));
        // The labels of image buttons sit a little lower.
        layer_.setLabelMargin(state.element, buttonLabels.contains(object));
    }
    // rectangles_ is a std::map keyed by node id, so this pass is already in a fixed order.
    for (const auto& [node, rectangle] : rectangles_) {
        const OsdElementId element = rectangle.element;
        const script::ObjectNode* instance = store_.node(node);
        // A rectangle's group is the script handle of its instance's parent node; a missing
        // instance or parent gives an empty value, which fails the class check below.
        const script::ObjectNode* parent = instance ? store_.node(instance->parent) : nullptr;
        const JavaValue group = parent ? store_.handleOf(parent->id) : JavaValue();
        // Mouse pointer rectangles are not a group's: they stay as they are.
        if (!isA(group, script::render::kOsdGroupClass)) continue;
        layer_.setRuleVisible(element, ruleShows(group, kBoxActiveDefault));
    }
    syncDecals();
}

// ---- lifetimes ----

void OsdScripts::forget(java::Cell* cell) {
    // One object can be a text, a box, an owner and a cached gadget at once, so each role is
    // checked on its own rather than stopping at the first.
    const auto* object = static_cast<const JavaObject*>(cell);
    if (texts_.contains(object)) dropText(object);
    if (boxes_.contains(object)) dropBox(object);
    // The elements stay in the layer but hidden; with a null owner or group, the next sync's
    // ruleShows keeps them hidden.
    if (owners_.erase(object)) {
        // Elements whose group went can no longer be shown.
        for (auto& [text, state] : texts_) {
            if (state.owner == object) {
                state.owner = nullptr;
                layer_.setRuleVisible(state.element, false);
            }
        }
        for (auto& [phy, box] : boxes_) {
            if (box.group == object) {
                box.group = nullptr;
                if (box.element) layer_.setRuleVisible(box.element, false);
            }
        }
    }
    if (capturedSlider_ == object) capturedSlider_ = nullptr;
    // Boxes that cached this gadget forget it, so the next gadgetOf looks it up again.
    if (cachedGadgets_.erase(object)) {
        for (auto& [phy, box] : boxes_) {
            if (box.gadget == object) box.gadget = nullptr;
        }
    }
}

void OsdScripts::dropText(const JavaObject* object) {
    const auto found = texts_.find(object);
    if (found == texts_.end()) return;
    layer_.remove(found->second.element);
    texts_.erase(found);
}

void OsdScripts::dropBox(const JavaObject* object) {
    const auto found = boxes_.find(object);
    if (found == boxes_.end()) return;
    // The night race backdrop is a separate element and goes with the box; the reverse map entry
    // goes too, so boxOfElement no longer finds the object.
    if (found->second.backdrop) layer_.remove(found->second.backdrop);
    if (found->second.element) {
        layer_.remove(found->second.element);
        boxByElement_.erase(found->second.element);
    }
    boxes_.erase(found);
    if (capturedSlider_ == object) capturedSlider_ = nullptr;
}

void OsdScripts::dispose() {
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
    // The hooks are cleared only when they still point here, leaving any other installed hooks
    // alone.
    if (render_.osdHooks() == this) render_.setOsdHooks(nullptr);
    texts_.clear();
    boxes_.clear();
    boxByElement_.clear();
    rectangles_.clear();
    decals_.clear();
    decalByElement_.clear();
    elementsByImage_.clear();
    owners_.clear();
    cachedGadgets_.clear();
    followers_.clear();
    video_.reset();
    sliderSteps_.clear();
    pendingDrag_.reset();
    capturedSlider_ = nullptr;
    layer_.dispose();
    images_.dispose();
}

void OsdScripts::fail(const std::string& message) {
    // Without an onError sink, failures are dropped silently.
    if (report_) report_("OSD click: " + message);
}

void OsdScripts::call(const JavaValue& receiver, std::string_view method, std::vector<JavaValue> arguments,
                      std::function<void()> then) {
    // Because only a weak pointer is captured, a completion arriving after dispose() or
    // destruction returns without touching this object.
    std::weak_ptr<bool> alive = alive_;
    runtime_.environment().callAsync(receiver, method, std::move(arguments),
                                     [this, alive, then = std::move(then)](Result<JavaValue> result) {
                                         if (alive.expired()) return;
                                         if (!result) fail(result.error().message());
                                         // The continuation runs after a failed call too, once the
                                         // failure has been reported.
                                         if (then) then();
                                     });
}

}  // namespace velk::ui
