// Rectangle render instances are the OSD's image rectangles: an instance
// aliased "Rectangle" under a java.render.Group (or under a
// java.io.MouseCursor, the mouse pointer) never reaches the 3D scene. Its
// image is the first resource replacement of its render type that is not a
// clone; its size the mesh scale of the first that is.
#include <cmath>

#include "engine/ui/osd_scripts.h"

namespace velk::ui {

using java::JavaObject;
using java::JavaValue;

namespace {

constexpr std::string_view kRectangleAlias = "Rectangle";
constexpr std::string_view kMouseCursorClass = "java.io.MouseCursor";
constexpr std::string_view kFrontendPack = "frontend.rpk";
// Script units per stage unit for rectangles.
constexpr double kRectScale = 1.47;
constexpr double kPositionScale = 1.469;
constexpr double kPointerPriority = 127;
// The frontend image that spans its viewport's width in normalized mode.
constexpr std::uint32_t kFullWidthImage = 49312;
// Frontend images whose style-mode size follows the viewport like the others.
constexpr std::uint32_t kViewportSizedImages[] = {14, 37877, 37878, 37884, 37885, 37890, 37891, 37892};

enum class PositionMode { Normalized, Normal, Style };

bool isFrontend(std::string_view pack) {
    return pack.size() >= kFrontendPack.size() && pack.substr(pack.size() - kFrontendPack.size()) == kFrontendPack;
}

}  // namespace

void OsdScripts::renderChanged(const script::render::RenderInstanceRecord& record) {
    if (offerRectangle(record)) return;
    if (offerDecal(record)) return;
    scene_.renderChanged(record);
}

bool OsdScripts::offerRectangle(const script::render::RenderInstanceRecord& record) {
    const auto known = rectangles_.find(record.nodeId);
    const auto forget = [&] {
        if (known == rectangles_.end()) return false;
        layer_.remove(known->second.element);
        rectangles_.erase(known);
        return true;
    };
    if (record.removed || record.alias != kRectangleAlias) return forget();
    const script::ObjectNode* node = store_.node(record.nodeId);
    const script::render::RenderInstance* instance = render_.instance(record.nodeId);
    if (!node || !instance) return forget();

    // 1. Whose rectangle: a group's, or the mouse pointer's.
    const script::ObjectNode* parent = store_.node(node->parent);
    const JavaValue parentHandle = parent ? store_.handleOf(parent->id) : JavaValue();
    const script::ObjectNode* grandparent = parent ? store_.node(parent->parent) : nullptr;
    JavaValue group, osd;
    OsdValues values;
    ViewportLayout layout;
    if (isA(parentHandle, script::render::kOsdGroupClass)) {
        group = parentHandle;
        osd = osdOf(group);
        values = osdValues(osd);
        layout = layoutOf(group);
    } else if (isA(parentHandle, kMouseCursorClass) ||
               (grandparent && isA(store_.handleOf(grandparent->id), kMouseCursorClass))) {
        values = OsdValues{kStageAspect, 1, 1};
        layout.priority = kPointerPriority;
    } else {
        return forget();
    }

    // 2. The image and the size from the render type's replacements.
    std::optional<ResourceLocation> image;
    script::geometry::Vec3 meshScale{1, 1, 1};
    bool sized = false;
    if (known != rectangles_.end()) {
        image = known->second.image;
        meshScale = known->second.meshScale;
    }
    if (const script::ObjectNode* type = store_.node(instance->renderType)) {
        image.reset();
        meshScale = {1, 1, 1};
        const ResourceOverride& replacements = type->replacements;
        for (const auto& [source, target] : replacements.replacements) {
            if (const script::ObjectNode* clone = store_.liveClone(target)) {
                if (!sized) meshScale = clone->meshScale;
                sized = true;
                continue;
            }
            if (image) continue;
            if (const auto pack = replacements.replacementPacks.find(source); pack != replacements.replacementPacks.end()) {
                image = ResourceLocation{pack->second, target & 0xFFFF};
            } else {
                image = store_.resourceOfHandle(static_cast<std::int32_t>(target));
            }
        }
    }

    // 3. The position mode from the Osd's `rectangles` entries.
    PositionMode mode = PositionMode::Style;
    const JavaValue entries = field(osd, "rectangles");
    if (entries.object()) {
        Result<JavaValue> size = runtime_.invoke(entries, "size", {});
        const std::int32_t count = size && size->isNumber() ? java::toInt32(size->number()) : 0;
        for (std::int32_t i = 0; i < count; ++i) {
            Result<JavaValue> entry = runtime_.invoke(entries, "elementAt", {JavaValue::integer(i)});
            if (!entry || !entry->object()) continue;
            const script::ObjectNode* shown = store_.nodeOf(field(*entry, "ins"));
            if (!shown || shown->id != record.nodeId) continue;
            const JavaValue reversed = field(*entry, "rev_pos");
            const bool set = reversed.isNumber() ? reversed.number() != 0 : reversed.object() != nullptr;
            mode = set ? PositionMode::Normalized : PositionMode::Normal;
            break;
        }
    }

    // 4. Placement.
    const auto& p = record.position;
    const double x = mode == PositionMode::Normalized ? p[0] / values.vpAspect
                                                      : p[0] / (kPositionScale * values.vpAspect * values.vpWidth);
    const double y = -p[1] / (kPositionScale * values.vpHeight);
    double w = meshScale.x / (kRectScale * values.vpAspect * values.vpWidth);
    double h = meshScale.y / (kRectScale * values.vpHeight);
    const std::uint32_t imageId = image ? image->id & 0xFFFF : 0;
    const bool frontend = image && isFrontend(image->packPath);
    if (mode == PositionMode::Normalized && frontend && imageId == kFullWidthImage) w = 2;
    StageBox box = viewportToStage(layout, {x, y, w, h});
    if (mode == PositionMode::Style &&
        !(frontend && std::find(std::begin(kViewportSizedImages), std::end(kViewportSizedImages), imageId) !=
                          std::end(kViewportSizedImages))) {
        box.w = meshScale.x / (kRectScale * kStageAspect);
        box.h = meshScale.y / kRectScale;
    }
    const double depth =
        viewportDepth(layout, mode == PositionMode::Normalized ? std::floor(p[2]) : std::floor(p[2] * 1000));

    const std::uint32_t number = image ? images_.imageFor(image->packPath, image->id) : 0;
    OsdElementId element;
    if (known == rectangles_.end()) {
        element = layer_.createRectangle(box, depth, number);
    } else {
        element = known->second.element;
        layer_.setBounds(element, box, depth);
    }
    rectangles_[record.nodeId] = RectangleState{element, image, meshScale};
    // Elements wait for an image still loading; a settled one is set at once.
    if (number && images_.state(number) == OsdImageState::Loading) {
        std::vector<OsdElementId>& waiting = elementsByImage_[number];
        if (std::find(waiting.begin(), waiting.end(), element) == waiting.end()) waiting.push_back(element);
    }
    layer_.setImage(element, number, number ? images_.state(number) : OsdImageState::Missing);
    // The mouse pointer is always shown; a group's rectangle follows the rule.
    layer_.setRuleVisible(element, group.object() ? ruleShows(group, 0) : true);
    return true;
}

}  // namespace velk::ui
