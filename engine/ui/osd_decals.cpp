// Decal buttons: a render instance aliased "decal button" under a game object
// that belongs to a java.render.Group is a preview of the decal's texture on
// the OSD and a button over it. Clicking it tells the Osd's event_handler
// which decal was chosen. The preview is rebuilt only when its texture, mesh,
// position or the Osd's viewport values change.
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/script/render/render_native_support.h"
#include "engine/ui/osd_scripts.h"

namespace velk::ui {

using java::JavaObject;
using java::JavaValue;

namespace {

constexpr std::string_view kDecalAlias = "decal button";
constexpr std::string_view kDecalLabel = "Select decal";
// Textures of this pack stand for no texture of their own.
constexpr std::string_view kLegacyTexturePack = "__runtime/legacy-textures.rpk";
// Script units per stage unit, as for hit boxes.
constexpr double kPositionScale = 1.469;
// Mesh units are centimetres.
constexpr double kMetresPerMeshUnit = 0.01;
constexpr double kDecalDepth = 1;
// The event a chosen decal sends its Osd.
constexpr std::int32_t kSelectEventType = 0;
constexpr std::string_view kSelectEventText = "5";

// The first three numbers of a params text, separated by blanks or commas;
// missing or unreadable ones are 0.
std::array<double, 3> basePosition(std::string_view params) {
    std::array<double, 3> values{0, 0, 0};
    std::size_t index = 0;
    while (index < values.size() && !params.empty()) {
        const std::size_t start = params.find_first_not_of(" \t,");
        if (start == std::string_view::npos) break;
        params.remove_prefix(start);
        const std::size_t end = params.find_first_of(" \t,");
        const std::string_view word = params.substr(0, end);
        // libc++ has no from_chars for doubles; the word is copied to end it.
        const std::string copy(word);
        char* rest = nullptr;
        const double value = std::strtod(copy.c_str(), &rest);
        values[index++] = rest == copy.c_str() + copy.size() && std::isfinite(value) ? value : 0;
        if (end == std::string_view::npos) break;
        params.remove_prefix(end);
    }
    return values;
}

// The first replacement that names a pack of its own.
std::optional<ResourceLocation> decalTexture(const ResourceOverride& replacements) {
    for (const auto& [source, target] : replacements.replacements) {
        const auto pack = replacements.replacementPacks.find(source);
        if (pack == replacements.replacementPacks.end()) continue;
        return ResourceLocation{pack->second, target & 0xFFFF};
    }
    return std::nullopt;
}

}  // namespace

std::optional<OsdElementId> OsdScripts::decalElement(script::NodeId node) const {
    const auto found = decals_.find(node);
    if (found == decals_.end()) return std::nullopt;
    return found->second.element;
}

bool OsdScripts::offerDecal(const script::render::RenderInstanceRecord& record) {
    const auto known = decals_.find(record.nodeId);
    const auto forget = [&] {
        if (known == decals_.end()) return false;
        layer_.remove(known->second.element);
        decalByElement_.erase(known->second.element);
        decals_.erase(known);
        return true;
    };
    if (record.removed || record.alias != kDecalAlias) return forget();
    const script::ObjectNode* node = store_.node(record.nodeId);
    const script::ObjectNode* decal = node ? store_.node(node->parent) : nullptr;
    if (!decal || !decal->isLiveGameObject()) return forget();
    const JavaValue group = store_.handleOf(decal->parent);
    if (!isA(group, script::render::kOsdGroupClass)) return forget();

    // 1. What the preview is drawn from.
    DecalSource source;
    const script::render::RenderInstance* instance = render_.instance(record.nodeId);
    const script::ObjectNode* type = instance ? store_.node(instance->renderType) : nullptr;
    if (type) {
        source.texture = decalTexture(type->replacements);
    } else if (known != decals_.end()) {
        // The render type's handle may be gone by a later change: the texture stays.
        source.texture = known->second.source.texture;
    }
    if (!source.texture) source.texture = decalTexture(node->replacements);
    if (source.texture && source.texture->packPath == kLegacyTexturePack) source.texture.reset();
    source.meshPack = record.meshPack;
    source.meshId = record.meshResourceId;
    const script::GameObjectState& pose = *decal->gameObject;
    std::array<double, 3> base{pose.position.x, pose.position.y, pose.position.z};
    if (pose.poseRevision == 0) base = basePosition(decal->params.value_or(std::string()));
    for (std::size_t i = 0; i < 3; ++i) source.position[i] = base[i] + record.position[i];
    source.values = osdValues(osdOf(group));
    if (meshExtent_ && !source.meshPack.empty()) source.extent = meshExtent_(source.meshPack, source.meshId);
    if (known != decals_.end() && known->second.source == source) {
        layer_.setRuleVisible(known->second.element, ruleShows(group, 0));
        return true;
    }

    // 2. Placement, as for hit boxes; the size is the mesh's in metres.
    const OsdValues& values = source.values;
    const ViewportLayout layout = layoutOf(group);
    // Until the mesh is read the button has no size.
    const std::array<double, 2> extent = source.extent.value_or(std::array<double, 2>{0, 0});
    const double x = source.position[0] / (kPositionScale * values.vpAspect * values.vpWidth);
    const double y = -source.position[1] / (kPositionScale * values.vpHeight);
    const double w = extent[0] * kMetresPerMeshUnit / (kPositionScale * values.vpAspect * values.vpWidth);
    const double h = extent[1] * kMetresPerMeshUnit / (kPositionScale * values.vpHeight);
    const StageBox box = viewportToStage(layout, {x, y, w, h});
    const double depth = viewportDepth(layout, kDecalDepth);
    if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.w) || !std::isfinite(box.h)) {
        if (report_) report_("Decal button: position or size is not a number");
        return true;
    }

    const std::uint32_t number = source.texture ? images_.imageFor(source.texture->packPath, source.texture->id) : 0;
    OsdElementId element;
    if (known == decals_.end()) {
        element = layer_.createButton(std::string(kDecalLabel), box, depth, number);
        decalByElement_[element] = record.nodeId;
    } else {
        element = known->second.element;
        layer_.setBounds(element, box, depth);
    }
    decals_[record.nodeId] = DecalState{element, decal->id, std::move(source), record};
    if (number && images_.state(number) == OsdImageState::Loading) {
        std::vector<OsdElementId>& waiting = elementsByImage_[number];
        if (std::find(waiting.begin(), waiting.end(), element) == waiting.end()) waiting.push_back(element);
    }
    layer_.setImage(element, number, number ? images_.state(number) : OsdImageState::Missing);
    layer_.setRuleVisible(element, ruleShows(group, 0));
    return true;
}

bool OsdScripts::clickDecal(OsdElementId element) {
    const auto found = decalByElement_.find(element);
    if (found == decalByElement_.end()) return false;
    if (!layer_.visible(element)) return true;
    const DecalState& state = decals_.at(found->second);
    const script::ObjectNode* decal = store_.node(state.decal);
    if (!decal) return true;
    const JavaValue osd = osdOf(store_.handleOf(decal->parent));
    const JavaValue handle = store_.handleOf(decal->id);
    std::weak_ptr<bool> alive = alive_;
    runtime_.environment().callAsync(
        osd, "event_handler",
        {handle, JavaValue::integer(kSelectEventType), JavaValue::text(std::string(kSelectEventText))},
        [this, alive](Result<JavaValue> result) {
            if (alive.expired() || result || !report_) return;
            report_("Decal button: " + result.error().message());
        });
    return true;
}

void OsdScripts::replaceDecals() {
    std::vector<script::render::RenderInstanceRecord> records;
    records.reserve(decals_.size());
    for (const auto& [node, state] : decals_) records.push_back(state.record);
    for (const auto& record : records) offerDecal(record);
}

void OsdScripts::syncDecals() {
    for (const auto& [node, state] : decals_) {
        const script::ObjectNode* decal = store_.node(state.decal);
        const JavaValue group = decal ? store_.handleOf(decal->parent) : JavaValue();
        layer_.setRuleVisible(state.element, ruleShows(group, 0));
    }
}

}  // namespace velk::ui
