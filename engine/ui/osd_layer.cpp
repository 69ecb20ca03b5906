/*
 * Keeps the OSD's elements by id and reports them to the page as records. Each creator builds an
 * Element, and add gives it the next id, the current group and a place in changed_. Every setter
 * that alters an element calls touch, whose dirty flag lists an id once until takeChanges turns
 * the list into records and clears it. Removals are listed apart and reported after the changes.
 * An element is visible only while the layer, its handle, its rule and its group are all shown;
 * layer and group changes touch the affected elements so their visibility is sent again.
 */
#include "engine/ui/osd_layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velk::ui {

namespace {

constexpr std::string_view kDefaultTargetLabel = "OSD action";

// Empty text counts as blank, so an empty label also gets the default.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

float asFloat(double value) { return static_cast<float>(value); }

}  // namespace

void OsdLayer::setViewSize(double widthPx, double heightPx) {
    viewWidth_ = widthPx;
    viewHeight_ = heightPx;
    const StageRect stage = stageForView(widthPx, heightPx);
    // The view size is always kept, but a stage record is queued only when the derived stage
    // differs; takeStage then hands it out once.
    if (stage == stage_) return;
    stage_ = stage;
    stageChanged_ = true;
}

OsdElementId OsdLayer::add(Element element) {
    // Ids only grow and are never reused, even after remove or dispose.
    const OsdElementId id = nextId_++;
    element.group = currentGroup_;
    element.shape.id = id;
    auto [place, fresh] = elements_.emplace(id, std::move(element));
    // A new element is always reported on the next takeChanges.
    touch(id, place->second);
    return id;
}

OsdElementId OsdLayer::createText(std::string text, OsdTextAlign align, double x, double y, double depth) {
    Element element;
    element.shape.kind = OsdKind::Text;
    element.shape.text = std::move(text);
    element.shape.align = align;
    // Zero size: a text is placed by its point and alignment.
    element.box = StageBox{x, y, 0, 0};
    element.depth = depth;
    return add(std::move(element));
}

OsdElementId OsdLayer::createRectangle(const StageBox& box, double depth, std::uint32_t image) {
    Element element;
    element.shape.kind = OsdKind::Rect;
    element.shape.image = image;
    // Image number 0 means none, so the shape starts Missing; any other number starts Loading
    // until setImage reports its state.
    element.shape.imageState = image ? OsdImageState::Loading : OsdImageState::Missing;
    element.box = box;
    element.depth = depth;
    return add(std::move(element));
}

OsdElementId OsdLayer::createHitTarget(std::string label, const StageBox& box, double depth) {
    Element element;
    element.shape.kind = OsdKind::Hit;
    element.shape.label = blank(label) ? std::string(kDefaultTargetLabel) : std::move(label);
    element.box = box;
    element.depth = depth;
    return add(std::move(element));
}

OsdElementId OsdLayer::createButton(std::string label, const StageBox& box, double depth, std::uint32_t image) {
    // Built as a hit target so it gets the label rule, then turned into a decal. add has already
    // queued it, so these changes reach the page without another touch.
    const OsdElementId id = createHitTarget(std::move(label), box, depth);
    Element& element = elements_.at(id);
    element.shape.kind = OsdKind::Decal;
    element.shape.image = image;
    element.shape.imageState = image ? OsdImageState::Loading : OsdImageState::Missing;
    return id;
}

OsdElementId OsdLayer::createVideo(std::string src, bool loop) {
    Element element;
    element.shape.kind = OsdKind::Video;
    element.shape.src = std::move(src);
    element.shape.loop = loop;
    // The same full-stage box that recordOf gives a curtain.
    element.box = StageBox{0, 0, 2, 2};
    // Behind every other element, whatever their depths.
    element.depth = -std::numeric_limits<double>::infinity();
    return add(std::move(element));
}

OsdLayer::Element* OsdLayer::find(OsdElementId id) {
    const auto found = elements_.find(id);
    return found == elements_.end() ? nullptr : &found->second;
}

void OsdLayer::touch(OsdElementId id, Element& element) {
    // An element already queued stays queued once, giving one record per takeChanges however many
    // setters ran.
    if (element.dirty) return;
    element.dirty = true;
    changed_.push_back(id);
}

void OsdLayer::touchAll() {
    for (auto& [id, element] : elements_) touch(id, element);
}

std::optional<OsdElementRecord> OsdLayer::record(OsdElementId id) const {
    const auto found = elements_.find(id);
    if (found == elements_.end()) return std::nullopt;
    return recordOf(id, found->second);
}

void OsdLayer::setText(OsdElementId id, std::string text) {
    Element* element = find(id);
    // Setters that compare first queue nothing for a value already held; setBounds, setTextStyle
    // and setCurtain queue a record every time.
    if (!element || element->shape.text == text) return;
    element->shape.text = std::move(text);
    touch(id, *element);
}

void OsdLayer::setBounds(OsdElementId id, const StageBox& box, double depth) {
    Element* element = find(id);
    if (!element) return;
    element->box = box;
    element->depth = depth;
    touch(id, *element);
}

std::optional<StageBox> OsdLayer::bounds(OsdElementId id) const {
    const auto found = elements_.find(id);
    if (found == elements_.end()) return std::nullopt;
    return found->second.box;
}

void OsdLayer::setImage(OsdElementId id, std::uint32_t image, OsdImageState state) {
    Element* element = find(id);
    if (!element || (element->shape.image == image && element->shape.imageState == state)) return;
    element->shape.image = image;
    element->shape.imageState = state;
    touch(id, *element);
}

void OsdLayer::setTextStyle(OsdElementId id, double fontPx, std::uint32_t rgb, double opacity) {
    Element* element = find(id);
    if (!element) return;
    element->shape.fontPx = asFloat(fontPx);
    // Only the low 24 bits are kept, so 0xFF336699 becomes 0x336699.
    element->shape.color = rgb & 0xFFFFFFu;
    element->shape.opacity = asFloat(opacity);
    touch(id, *element);
}

void OsdLayer::setAlign(OsdElementId id, OsdTextAlign align) {
    Element* element = find(id);
    if (!element || element->shape.align == align) return;
    element->shape.align = align;
    touch(id, *element);
}

void OsdLayer::setLabelMargin(OsdElementId id, bool margin) {
    Element* element = find(id);
    if (!element || element->shape.labelMargin == margin) return;
    element->shape.labelMargin = margin;
    touch(id, *element);
}

void OsdLayer::setTargetFlags(OsdElementId id, bool slider, bool dropTarget, bool dropItem) {
    Element* element = find(id);
    if (!element) return;
    OsdElementRecord& shape = element->shape;
    if (shape.slider == slider && shape.dropTarget == dropTarget && shape.dropItem == dropItem) return;
    shape.slider = slider;
    shape.dropTarget = dropTarget;
    shape.dropItem = dropItem;
    touch(id, *element);
}

void OsdLayer::setCurtain(OsdElementId id, bool curtain, double opacity) {
    Element* element = find(id);
    if (!element) return;
    // Turning the curtain off makes the element a text, whatever kind it was before.
    element->shape.kind = curtain ? OsdKind::Curtain : OsdKind::Text;
    element->shape.opacity = asFloat(opacity);
    touch(id, *element);
}

void OsdLayer::setHandleShown(OsdElementId id, bool shown) {
    Element* element = find(id);
    if (!element || element->handleShown == shown) return;
    element->handleShown = shown;
    touch(id, *element);
}

void OsdLayer::setRuleVisible(OsdElementId id, bool visible) {
    Element* element = find(id);
    if (!element || element->ruleShown == visible) return;
    element->ruleShown = visible;
    touch(id, *element);
}

bool OsdLayer::visible(OsdElementId id) const {
    const auto found = elements_.find(id);
    return found != elements_.end() && isShown(found->second);
}

void OsdLayer::remove(OsdElementId id) {
    const auto found = elements_.find(id);
    if (found == elements_.end()) return;
    elements_.erase(found);
    // If the id is still in changed_, takeChanges skips it there and reports only the removal.
    removed_.push_back(id);
}

// Returns the group that elements added since the previous call belong to; later elements go to
// the next number.
std::int32_t OsdLayer::endGroup() { return currentGroup_++; }

bool OsdLayer::groupShown(std::int32_t group) const {
    return std::find(hiddenGroups_.begin(), hiddenGroups_.end(), group) == hiddenGroups_.end();
}

void OsdLayer::hideGroup(std::int32_t group) {
    // A group appears in the hidden list at most once.
    if (!groupShown(group)) return;
    hiddenGroups_.push_back(group);
    for (auto& [id, element] : elements_) {
        // Touching re-sends the members so the page gets their new visible flag.
        if (element.group == group) touch(id, element);
    }
}

void OsdLayer::showGroup(std::int32_t group) {
    const auto found = std::find(hiddenGroups_.begin(), hiddenGroups_.end(), group);
    if (found == hiddenGroups_.end()) return;
    hiddenGroups_.erase(found);
    for (auto& [id, element] : elements_) {
        if (element.group == group) touch(id, element);
    }
}

void OsdLayer::showLayer() {
    if (layerShown_) return;
    layerShown_ = true;
    touchAll();
}

void OsdLayer::hideLayer() {
    if (!layerShown_) return;
    layerShown_ = false;
    touchAll();
}

bool OsdLayer::isShown(const Element& element) const {
    return layerShown_ && element.handleShown && element.ruleShown && groupShown(element.group);
}

OsdElementRecord OsdLayer::recordOf(OsdElementId id, const Element& element) const {
    OsdElementRecord record = element.shape;
    record.id = id;
    // The curtain covers the whole stage, whatever its text was placed at.
    const StageBox box = element.shape.kind == OsdKind::Curtain ? StageBox{0, 0, 2, 2} : element.box;
    const PercentBox percent = stagePercent(box);
    if (element.shape.kind == OsdKind::Text) {
        // A text stands at its point; the page lays it out by its alignment.
        record.left = asFloat((box.x + 1) * 50);
        record.top = asFloat((box.y + 1) * 50);
        record.width = asFloat(percent.width);
        record.height = asFloat(percent.height);
    } else {
        record.left = asFloat(percent.left);
        record.top = asFloat(percent.top);
        record.width = asFloat(percent.width);
        record.height = asFloat(percent.height);
    }
    record.z = stackingOrder(element.depth);
    // Visibility is computed when the record is made, so it reflects layer and group state at that
    // moment.
    record.visible = isShown(element);
    return record;
}

std::vector<OsdElementRecord> OsdLayer::takeChanges() {
    std::vector<OsdElementRecord> records;
    records.reserve(changed_.size() + removed_.size());
    for (const OsdElementId id : changed_) {
        const auto found = elements_.find(id);
        if (found == elements_.end()) continue;  // removed since: its removal follows
        found->second.dirty = false;
        records.push_back(recordOf(id, found->second));
    }
    // Removal records carry only the id and the removed flag.
    for (const OsdElementId id : removed_) {
        OsdElementRecord gone;
        gone.id = id;
        gone.removed = true;
        records.push_back(std::move(gone));
    }
    changed_.clear();
    removed_.clear();
    return records;
}

std::optional<OsdStageRecord> OsdLayer::takeStage() {
    if (!stageChanged_) return std::nullopt;
    stageChanged_ = false;
    return OsdStageRecord{asFloat(stage_.left), asFloat(stage_.top), asFloat(stage_.width), asFloat(stage_.height)};
}

void OsdLayer::dispose() {
    // Every remaining id joins any earlier removals, and sorting puts the whole list in id order.
    for (const auto& [id, element] : elements_) removed_.push_back(id);
    std::sort(removed_.begin(), removed_.end());
    elements_.clear();
    // Pending changes are dropped, so the next takeChanges gives only removals; layer visibility,
    // the group counter, the next id and the stage are kept.
    changed_.clear();
    hiddenGroups_.clear();
}

}  // namespace velk::ui
