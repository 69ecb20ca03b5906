// The on-screen display layer: the flat set of elements the page draws over
// the 3D view (texts, image rectangles, invisible hit targets, decal buttons,
// the background video and the fade curtain), the groups they join, and the
// stage they stand on. Elements are placed in stage coordinates (see
// stage_geometry.h); the layer turns them into percent records and hands the
// page the latest state of each element that changed since the last take.
//
// An element is shown when the layer is shown, its handle and its group are
// shown, and the periodic sync's rule lets it (setRuleVisible).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui/osd_changes.h"
#include "engine/ui/stage_geometry.h"

namespace velk::ui {

using OsdElementId = std::uint32_t;

class OsdLayer {
public:
    // ---- the view and its stage ----

    // The game view's size in pixels; the stage follows (announced when it changed).
    void setViewSize(double widthPx, double heightPx);
    const StageRect& stage() const { return stage_; }
    double viewWidth() const { return viewWidth_; }
    double viewHeight() const { return viewHeight_; }
    // The stage's size in pixels (16 by 9 before the first layout).
    StageRect viewportSize() const { return stage_; }

    // ---- elements (every create joins the current group) ----

    // A text at its point; default depth 2. Its width and height are 0: as
    // large as its content.
    OsdElementId createText(std::string text, OsdTextAlign align, double x, double y, double depth = 2);
    OsdElementId createRectangle(const StageBox& box, double depth, std::uint32_t image);
    // An invisible target; a blank label reads "OSD action".
    OsdElementId createHitTarget(std::string label, const StageBox& box, double depth);
    // A picture that is its own hit target (a decal button).
    OsdElementId createButton(std::string label, const StageBox& box, double depth, std::uint32_t image);
    // The background video: it fills the stage behind every other element.
    OsdElementId createVideo(std::string src, bool loop);

    bool has(OsdElementId id) const { return elements_.contains(id); }
    // The element's current record (as the next take would give it), or none.
    std::optional<OsdElementRecord> record(OsdElementId id) const;

    void setText(OsdElementId id, std::string text);
    // Stage box and depth; for texts a zero width or height is as large as the content.
    void setBounds(OsdElementId id, const StageBox& box, double depth);
    std::optional<StageBox> bounds(OsdElementId id) const;
    void setImage(OsdElementId id, std::uint32_t image, OsdImageState state);
    void setTextStyle(OsdElementId id, double fontPx, std::uint32_t rgb, double opacity);
    void setAlign(OsdElementId id, OsdTextAlign align);
    void setLabelMargin(OsdElementId id, bool margin);
    void setTargetFlags(OsdElementId id, bool slider, bool dropTarget, bool dropItem);
    // A text becomes the fade curtain (a black cover over the whole stage at
    // this opacity) or back a text.
    void setCurtain(OsdElementId id, bool curtain, double opacity);
    void show(OsdElementId id) { setHandleShown(id, true); }
    void hide(OsdElementId id) { setHandleShown(id, false); }
    // The periodic sync's verdict.
    void setRuleVisible(OsdElementId id, bool visible);
    // Whether the element is on screen now.
    bool visible(OsdElementId id) const;
    void remove(OsdElementId id);
    std::size_t size() const { return elements_.size(); }

    // ---- groups and the whole layer ----

    // Closes the current group and opens the next; returns the closed one's number.
    std::int32_t endGroup();
    void hideGroup(std::int32_t group);
    void showGroup(std::int32_t group);
    void showLayer();
    void hideLayer();
    void focus() { focused_ = true; }
    bool focused() const { return focused_; }

    // ---- what the page gets ----

    // The records of the elements changed since the previous take, in order of
    // each element's first change; removed ones as removed records.
    std::vector<OsdElementRecord> takeChanges();
    // The stage, when it changed since the previous take.
    std::optional<OsdStageRecord> takeStage();

    // Removes every element (each announced as removed).
    void dispose();

private:
    struct Element {
        OsdElementRecord shape;  // kind and the fields of its kind; placement below
        StageBox box;
        double depth = 0;
        std::int32_t group = 0;
        bool handleShown = true;
        bool ruleShown = true;
        bool dirty = false;
    };

    OsdElementId add(Element element);
    Element* find(OsdElementId id);
    void touch(OsdElementId id, Element& element);
    void touchAll();
    bool groupShown(std::int32_t group) const;
    bool isShown(const Element& element) const;
    OsdElementRecord recordOf(OsdElementId id, const Element& element) const;
    void setHandleShown(OsdElementId id, bool shown);

    StageRect stage_;
    double viewWidth_ = 0;
    double viewHeight_ = 0;
    bool stageChanged_ = false;
    std::unordered_map<OsdElementId, Element> elements_;
    std::vector<OsdElementId> changed_;       // in order of first change
    std::vector<OsdElementId> removed_;
    std::vector<std::int32_t> hiddenGroups_;  // few at a time
    std::int32_t currentGroup_ = 0;
    OsdElementId nextId_ = 1;
    bool layerShown_ = true;
    bool focused_ = false;
};

}  // namespace velk::ui
