// The game's script framework on the OSD layer: the natives of
// java.render.Text, java.render.Viewport (beyond create) and
// java.render.GfxEngine, PhysicsRef boxes under a java.render.Group as hit
// targets, rectangle render instances as image rectangles, the background
// video, and the way back: pointer clicks, enter and leave, slider drags,
// arrow-key steps and drops become the framework's own calls (click,
// activateText, setValue ...), each an asynchronous invocation.
//
// Elements are keyed by the script objects they stand for and go when those
// objects go. Every 50 ms sync() applies the visibility rule: an element is
// shown when its group's `active` is not 0 and its group's Osd has a `cam`.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/result.h"
#include "engine/script/java/java_collector.h"
#include "engine/script/java_runtime.h"
#include "engine/script/objects/object_store.h"
#include "engine/script/render/osd_hooks.h"
#include "engine/script/render/render_changes.h"
#include "engine/script/render/script_render.h"
#include "engine/ui/input_system.h"
#include "engine/ui/osd_images.h"
#include "engine/ui/osd_layer.h"

namespace velk::ui {

// Hands render changes on to a sink set later (the OSD filter is made after
// the render state it reads, which announces into this relay).
class RenderChangeRelay final : public script::render::RenderChangeSink {
public:
    explicit RenderChangeRelay(script::render::RenderChangeSink& fallback) : target_(&fallback) {}
    void setTarget(script::render::RenderChangeSink& target) { target_ = &target; }
    void renderChanged(const script::render::RenderInstanceRecord& record) override { target_->renderChanged(record); }

private:
    script::render::RenderChangeSink* target_;
};

// The scene's environment map as GfxEngine.setGlobalEnvmap gives it; none clears it.
struct EnvironmentMap {
    std::string path;  // the texture's image file
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

enum class OsdPointerKind : std::int32_t { Click = 0, Enter = 1, Leave = 2 };
enum class OsdSliderPhase : std::int32_t { Press = 0, Move = 1, Release = 2 };

class OsdScripts final : public script::render::OsdHooks,
                         public script::render::RenderChangeSink,
                         private java::CellSideTable {
public:
    // Everything given outlives this object. Render changes the OSD does not
    // take go on to `scene`.
    OsdScripts(script::JavaRuntime& runtime, script::GameObjectStore& store, script::render::ScriptRender& render,
               OsdLayer& layer, OsdImages& images, script::render::RenderChangeSink& scene);
    ~OsdScripts() override;
    OsdScripts(const OsdScripts&) = delete;
    OsdScripts& operator=(const OsdScripts&) = delete;

    // Registers the Text, Viewport and GfxEngine natives.
    Result<void> registerNatives(script::NativeRegistry& registry);
    // Where failed pointer callbacks are reported ("OSD click: {message}").
    void onError(std::function<void(std::string)> report) { report_ = std::move(report); }
    // Where GfxEngine.setGlobalEnvmap hands the 3D scene its environment map.
    void onEnvironmentMap(std::function<void(std::optional<EnvironmentMap>)> sink) { envmap_ = std::move(sink); }
    // The shell's text measuring: the width in pixels of a text drawn in
    // Arial weight 600 at a size, none when the shell has no surface (the
    // width estimate stands in then).
    using TextMeasure = std::function<std::optional<double>(std::string_view text, double fontPx)>;
    void setTextMeasure(TextMeasure measure) { measure_ = std::move(measure); }
    // Where the mouse cursor hears of pointer enter (15) and leave (16), with
    // the box as the target: its group as the game object, the box's own
    // handle as the physics id, its position as the local and world point.
    using CursorSink = std::function<void(std::int32_t kind, const CursorTarget& target)>;
    void onCursorEvent(CursorSink cursor) { cursor_ = std::move(cursor); }
    // The X and Y extent of a mesh in mesh units (centimetres), none when it
    // is not known; decal buttons take their size from it.
    using MeshExtent = std::function<std::optional<std::array<double, 2>>(const std::string& pack, std::uint32_t id)>;
    void setMeshExtent(MeshExtent extent) { meshExtent_ = std::move(extent); }
    // Places every decal button again (a mesh extent became known).
    void replaceDecals();

    // ---- from the page ----
    void pointer(OsdElementId element, OsdPointerKind kind);
    void slider(OsdElementId element, OsdSliderPhase phase, double viewX);
    // An arrow key on a focused slider: -1 decrease(), +1 increase(), one after the other.
    void sliderStep(OsdElementId element, int direction);
    // A browser key event (input_state.h's key_flag bits): Left and Right
    // without modifiers step the slider whose box the pointer is on. Answers
    // whether it stepped one.
    bool arrowKey(std::string_view code, std::uint32_t flags);
    void drop(OsdElementId target, OsdElementId item);
    void videoEnded(OsdElementId element, bool failed);

    // The 50 ms sync: the visibility rule, slider drags of hidden boxes end,
    // and the labels of image buttons are marked.
    void sync();
    // Forgets every element and script object (the runtime goes).
    void dispose();

    // ---- what the natives keep (tests, tools) ----
    std::optional<OsdElementId> textElement(const java::JavaObject* text) const;
    std::optional<OsdElementId> boxElement(const java::JavaObject* box) const;
    std::optional<OsdElementId> rectangleElement(script::NodeId node) const;
    std::optional<OsdElementId> videoElement() const { return video_; }
    std::optional<OsdElementId> decalElement(script::NodeId node) const;

    // ---- render hooks ----
    bool isOsdOwner(const java::JavaValue& owner) override;
    bool holdsBox(const java::JavaValue& receiver) override;
    Result<java::JavaValue> boxNative(std::string_view method, script::NativeCall& call) override;
    bool instanceMoved(const java::JavaValue& receiver, const script::geometry::Vec3& position) override;
    // Rectangles and decal buttons are the OSD's; the rest goes to the scene.
    void renderChanged(const script::render::RenderInstanceRecord& record) override;

    // Values read off an Osd for placing its boxes and rectangles.
    struct OsdValues {
        double vpAspect = 1;
        double vpWidth = 1;
        double vpHeight = 1;
    };

    // A Text native's work (osd_text_natives.cpp).
    struct TextState {
        OsdElementId element = 0;
        java::JavaObject* owner = nullptr;  // the Group or Osd it was created in (watched)
        std::uint32_t fontId = 0;
        double baseSize = 0;  // the font's size
        double fontPx = 0;
        double x = 0, y = 0;  // in the owner's viewport
        std::uint32_t argb = 0xFFFFFFFFu;
        bool curtain = false;
    };
    struct BoxState {
        java::JavaObject* group = nullptr;  // watched
        double width = 0, height = 0;
        std::string label;
        std::optional<script::geometry::Vec3> position;
        OsdElementId element = 0;  // 0 until placed
        double depth = 0;          // the stage depth it was placed at
        OsdElementId backdrop = 0;  // the night race's picture behind it, 0 none
        bool focused = false;
        // The gadget found for the box last time (watched): looking it up
        // again scans the group's gadgets through script calls.
        java::JavaObject* gadget = nullptr;
        bool hookRunning = false;    // a focusHook() call has not ended yet
        bool hookScheduled = false;  // the next one waits on the clock
    };

private:
    friend struct OsdNatives;
    Result<void> registerEnvironmentMap(script::NativeRegistry& registry);

    // Script values.
    java::JavaValue field(const java::JavaValue& object, std::string_view name) const;
    double numberField(const java::JavaValue& object, std::string_view name, double fallback) const;
    // The same by symbol, for the sync's hot paths.
    java::JavaValue field(const java::JavaValue& object, java::Symbol name) const;
    double numberField(const java::JavaValue& object, java::Symbol name, double fallback) const;
    bool isA(const java::JavaValue& value, std::string_view className);
    java::JavaValue osdOf(const java::JavaValue& owner) const;
    ViewportLayout layoutOf(const java::JavaValue& owner);
    OsdValues osdValues(const java::JavaValue& osd) const;
    bool ruleShows(const java::JavaValue& group, double defaultActive) const;

    // Texts.
    TextState* text(const java::JavaObject* object);
    void placeText(const java::JavaObject* object, TextState& state);
    void styleText(const java::JavaObject* object, TextState& state);
    void dropText(const java::JavaObject* object);
    // Places every text and box again (a viewport changed).
    void replaceAll();
    // Moves the texts among `candidates` that still follow the handle.
    bool moveFollowers(const java::JavaObject* handle, const std::vector<const java::JavaObject*>& candidates,
                       const script::geometry::Vec3& position);

    // Boxes.
    void placeBox(BoxState& box, const java::JavaObject* owner);
    void dropBox(const java::JavaObject* object);
    const java::JavaObject* boxOfElement(OsdElementId element) const;
    java::JavaValue gadgetOf(BoxState& box, const java::JavaObject* phy);
    // The Text objects that label image buttons in the group's gadgets.
    void collectButtonLabels(java::JavaObject* group, std::unordered_set<const java::JavaObject*>& labels);
    java::JavaValue sliderOf(const java::JavaObject* phy, BoxState& box);
    // The night race's backdrop behind a box (osd_night_race.cpp).
    java::JavaValue groupAt(const java::JavaValue& groups, const java::JavaValue& index);
    bool inNightRaceGroup(const BoxState& box);
    void syncNightRaceBackdrop(BoxState& box, bool shown);

    // Pointer work.
    void click(const java::JavaObject* phy, BoxState& box);
    void enter(const java::JavaObject* phy, BoxState& box);
    void leave(const java::JavaObject* phy, BoxState& box);
    void applyDisabledColour(const java::JavaValue& gadget);
    CursorTarget cursorTarget(const java::JavaObject* phy, const BoxState& box) const;
    // The inventory panel's focus hook, every 20 ms while the box stays focused and visible.
    void scheduleFocusHook(const java::JavaObject* phy);
    void runSliderQueue();
    void call(const java::JavaValue& receiver, std::string_view method, std::vector<java::JavaValue> arguments,
              std::function<void()> then = {});
    void fail(const std::string& message);

    // Rectangles.
    bool offerRectangle(const script::render::RenderInstanceRecord& record);
    // Decal buttons (osd_decals.cpp).
    bool offerDecal(const script::render::RenderInstanceRecord& record);
    bool clickDecal(OsdElementId element);
    void syncDecals();

    void watch(java::JavaObject* object);
    void forget(java::Cell* cell) override;

    script::JavaRuntime& runtime_;
    script::GameObjectStore& store_;
    script::render::ScriptRender& render_;
    OsdLayer& layer_;
    OsdImages& images_;
    script::render::RenderChangeSink& scene_;
    std::function<void(std::string)> report_;
    CursorSink cursor_;
    TextMeasure measure_;
    std::function<void(std::optional<EnvironmentMap>)> envmap_;

    std::unordered_map<const java::JavaObject*, TextState> texts_;
    std::unordered_map<const java::JavaObject*, BoxState> boxes_;
    std::unordered_map<OsdElementId, const java::JavaObject*> boxByElement_;
    // A rectangle keeps the image and size it was last given, for when its
    // render type's handle is gone by a later change.
    struct RectangleState {
        OsdElementId element = 0;
        std::optional<ResourceLocation> image;
        script::geometry::Vec3 meshScale{1, 1, 1};
    };
    std::map<script::NodeId, RectangleState> rectangles_;
    std::unordered_map<std::uint32_t, std::vector<OsdElementId>> elementsByImage_;
    // A decal button is rebuilt only when what it is drawn from changes.
    struct DecalSource {
        std::optional<ResourceLocation> texture;
        std::string meshPack;
        std::uint32_t meshId = 0;
        std::array<double, 3> position{0, 0, 0};  // the game object's base plus the instance's own
        OsdValues values;
        std::optional<std::array<double, 2>> extent;  // of the mesh, once known
        friend bool operator==(const DecalSource& a, const DecalSource& b) {
            return a.texture == b.texture && a.meshPack == b.meshPack && a.meshId == b.meshId && a.extent == b.extent &&
                   a.position == b.position && a.values.vpAspect == b.values.vpAspect &&
                   a.values.vpWidth == b.values.vpWidth && a.values.vpHeight == b.values.vpHeight;
        }
    };
    struct DecalState {
        OsdElementId element = 0;
        script::NodeId decal = 0;  // the game object the button selects
        DecalSource source;
        script::render::RenderInstanceRecord record;  // the latest, to place it again
    };
    std::map<script::NodeId, DecalState> decals_;
    std::unordered_map<OsdElementId, script::NodeId> decalByElement_;
    MeshExtent meshExtent_;
    std::unordered_set<const java::JavaObject*> owners_;  // groups and Osds elements were made in
    std::unordered_set<const java::JavaObject*> cachedGadgets_;  // gadgets boxes remember
    // The texts that name each handle as their `renderinst`, as the last sync
    // found them: every RenderRef.setMatrix asks, so it must not scan every text.
    std::unordered_map<const java::JavaObject*, std::vector<const java::JavaObject*>> followers_;
    std::optional<OsdElementId> video_;

    // Slider work runs one step at a time; only the latest drag position waits.
    struct SliderStep {
        const java::JavaObject* phy = nullptr;
        std::optional<double> stageX;  // a drag position, else an arrow step
        int direction = 0;
    };
    std::deque<SliderStep> sliderSteps_;
    std::optional<SliderStep> pendingDrag_;
    const java::JavaObject* capturedSlider_ = nullptr;
    bool sliderBusy_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velk::ui
