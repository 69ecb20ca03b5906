/*
 * Exercises the hit targets the OSD builds from the physics boxes of script gadgets, using the
 * shared OsdWorld setup. The OsdBoxes fixture makes one Osd screen and one group. Its gadget
 * helper gives a new gadget a PhysicsRef box, adds the gadget to the group and places the box. The
 * tests mostly call osd.sync before driving the pointer, slider, arrow-key or drop entry points.
 * They judge each outcome by the screen's script log field, by other script fields and by the
 * element records the layer holds, while errors collects failures reported from script callbacks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/input_state.h"
#include "engine/ui/osd_test_world.h"

namespace velk::ui {
namespace {

using java::JavaValue;
using script::testing::describe;

// Members are initialised in declaration order, so screen must stay above group, whose constructor
// takes it.
struct OsdBoxes : testing::OsdWorld {
    JavaValue screen = makeOsd();
    JavaValue group = make("java.render.Group", {screen});

    // A gadget of the class with its box placed at (x, y, z) in the group.
    JavaValue gadget(std::string_view className, std::string name, float x = 0, float y = 0, float width = 1.469f,
                     float height = 0.1469f, float z = 0) {
        // The gadget gets its box through phy and joins the group's gadget list before the box is
        // created and placed. Each script call must describe as void, so a call that does not
        // return normally fails at that step.
        JavaValue made = make(className, {screen, text(std::move(name))});
        JavaValue box = make("java.util.resource.PhysicsRef");
        set(made, "phy", box);
        EXPECT_EQ(describe(call(get(group, "gadget"), "addElement", {made})), "void");
        EXPECT_EQ(describe(call(box, "createBox", {group, number(width), number(height), number(1), text("label")})), "void");
        EXPECT_EQ(describe(call(box, "setMatrix", {vector(x, y, z), ypr()})), "void");
        return made;
    }
    // Looks up the layer element the OSD keeps for the gadget's phy box; the pointer, slider and
    // drop calls take this id.
    OsdElementId target(const JavaValue& gadget) { return *osd.boxElement(get(gadget, "phy").object()); }
    std::string log() { return field(screen, "log"); }
    // The view x of a stage x (the view is exactly the 1600 x 900 stage).
    static double viewX(double stageX) { return (stageX + 1) * 800; }
};

TEST_F(OsdBoxes, BoxesBecomeHitTargetsPlacedInScriptUnits) {
    set(group, "active", integer(1));
    // At 1.469 script units to one stage unit, x 1.469 gives centre 1 and y -0.7345 gives 0.5, the
    // sign flipping because stage y grows downward; the width 2.938 becomes 2 before the aspect
    // correction.
    const JavaValue start = gadget("java.render.osd.Gadget", "start", 1.469f, -1.469f * 0.5f, 1.469f * 2, 1.469f);
    const OsdElementRecord hit = element(target(start));
    EXPECT_EQ(hit.kind, OsdKind::Hit);
    EXPECT_EQ(hit.label, "label");
    // Centre (1, 0.5); w = 2 / (16/9) = 1.125, h = 1; depth 0 + round(99 / (1 + 2.938 x 1.469)) = 19.
    EXPECT_FLOAT_EQ(hit.left, (1 + 1 - 1.125f / 2) * 50);
    EXPECT_FLOAT_EQ(hit.top, (0.5f + 1 - 0.5f) * 50);
    // 1.125 x 50 = 56.25 percent of the stage width.
    EXPECT_FLOAT_EQ(hit.width, 56.25f);
    EXPECT_FLOAT_EQ(hit.height, 50);
    // The record adds a base of 10 to the depth term: 1.469 x 2 x 1.469 is about 4.316, 99 / 5.316
    // is about 18.6, which rounds to 19, so z is 29.
    EXPECT_EQ(hit.z, 10 + static_cast<int>(std::round(99 / (1 + 1.469 * 2 * 1.469))));
    // Placing on the stage leaves the script side alone: getPos still reports x in script units.
    EXPECT_NEAR(java::arithmeticNumber(get(call(get(start, "phy"), "getPos").value(), "x")), 1.469, 1e-6);

    // Nearer boxes in front; at equal z the smaller before the larger.
    const JavaValue near = gadget("java.render.osd.Gadget", "near", 0, 0, 1, 1, 0.002f);
    const JavaValue small = gadget("java.render.osd.Gadget", "small", 0, 0, 0.1f, 0.1f, 0);
    const JavaValue large = gadget("java.render.osd.Gadget", "large", 0, 0, 3, 3, 0);
    EXPECT_GT(element(target(near)).z, element(target(small)).z);
    EXPECT_GT(element(target(small)).z, element(target(large)).z);
}

TEST_F(OsdBoxes, ClicksEnterAndLeaveRunTheFrameworksCalls) {
    const JavaValue start = gadget("java.render.osd.Gadget", "start");
    const JavaValue quit = gadget("java.render.osd.Gadget", "quit", 0, 0.5f);
    osd.sync();
    osd.pointer(target(start), OsdPointerKind::Enter);
    osd.pointer(target(start), OsdPointerKind::Click);
    osd.pointer(target(start), OsdPointerKind::Leave);
    osd.pointer(target(quit), OsdPointerKind::Enter);
    osd.pointer(target(quit), OsdPointerKind::Enter);  // already pointed: nothing
    // Enter logs activate, Click logs click and Leave logs deactivate, each with the gadget's
    // name; the repeated Enter adds nothing.
    EXPECT_EQ(log(), "activate start;click start;deactivate start;activate quit;");

    // A disabled gadget is not clicked; its label turns grey when pointed at.
    const JavaValue label = make("java.render.Text");
    // A script Text becomes quit's label through a Label's txt field, so the OSD's text element
    // for it can be checked.
    ASSERT_EQ(describe(call(label, "create", {group, make("java.util.resource.ResourceRef", {integer(15)}), number(0), number(0)})),
              "void");
    set(quit, "label", make("java.render.osd.Label"));
    set(get(quit, "label"), "txt", label);
    set(quit, "disabled", integer(1));
    // The click on the disabled gadget logs nothing, but Leave still logs deactivate.
    osd.pointer(target(quit), OsdPointerKind::Click);
    osd.pointer(target(quit), OsdPointerKind::Leave);
    EXPECT_EQ(log(), "activate start;click start;deactivate start;activate quit;deactivate quit;");
    EXPECT_EQ(element(*osd.textElement(label.object())).color, 0xC0C0C0u);
    // 0x70 / 255 is about 0.439.
    EXPECT_NEAR(element(*osd.textElement(label.object())).opacity, 0x70 / 255.0, 1e-6);

    // The label of a gadget with an image (`rect`) sits lower, after the next sync.
    EXPECT_FALSE(element(*osd.textElement(label.object())).labelMargin);
    set(quit, "rect", make("java.util.resource.ResourceRef"));
    // labelMargin is worked out at sync: setting rect alone left it false.
    osd.sync();
    EXPECT_TRUE(element(*osd.textElement(label.object())).labelMargin);

    // Hidden boxes (no camera) take no clicks.
    set(quit, "disabled", integer(0));
    set(screen, "cam", JavaValue());
    // With the screen's camera cleared, this sync hides start's box, and a click on the hidden
    // element logs nothing.
    osd.sync();
    EXPECT_FALSE(element(target(start)).visible);
    osd.pointer(target(start), OsdPointerKind::Click);
    EXPECT_EQ(log(), "activate start;click start;deactivate start;activate quit;deactivate quit;");
    // gtest evaluates the streamed message only when the expectation fails, so errors.front()
    // never runs on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(OsdBoxes, TheCursorHearsEnterAndLeaveWithTheBoxAsItsTarget) {
    std::vector<std::pair<std::int32_t, CursorTarget>> heard;
    // Records every cursor event in arrival order, so Enter and Leave can be told apart by index.
    osd.onCursorEvent([&](std::int32_t kind, const CursorTarget& target) { heard.emplace_back(kind, target); });
    // The box is placed at (0.5, -0.25, 0.002) so the target's world and local coordinates can be
    // checked against the setMatrix values.
    const JavaValue start = gadget("java.render.osd.Gadget", "start", 0.5f, -0.25f, 1.469f, 0.1469f, 0.002f);
    osd.sync();
    osd.pointer(target(start), OsdPointerKind::Enter);
    osd.pointer(target(start), OsdPointerKind::Leave);
    ASSERT_EQ(heard.size(), 2u);
    // The ids are the store's for the group and the box, 0 where one has no node.
    const script::ObjectNode* groupNode = store.nodeOf(group);
    const script::ObjectNode* boxNode = store.nodeOf(get(start, "phy"));
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const auto& [kind, cursorTarget] = heard[i];
        // Enter arrives as kind 15 and Leave as kind 16.
        EXPECT_EQ(kind, i == 0 ? 15 : 16);
        // The target's game object is the box's group, not the gadget.
        EXPECT_EQ(cursorTarget.gameObject.object(), group.object());
        EXPECT_EQ(cursorTarget.id, groupNode ? std::int64_t(groupNode->resourceId) : 0);
        EXPECT_EQ(cursorTarget.physicsId, boxNode ? std::int64_t(boxNode->resourceId) : 0);
        EXPECT_FLOAT_EQ(cursorTarget.world.x, 0.5f);
        EXPECT_FLOAT_EQ(cursorTarget.world.y, -0.25f);
        EXPECT_FLOAT_EQ(cursorTarget.local.z, 0.002f);
    }
}

TEST_F(OsdBoxes, LeavingAStringInputCarriesItsText) {
    const JavaValue input = gadget("java.render.osd.StringInput", "name");
    const JavaValue ok = gadget("java.render.osd.Gadget", "ok", 0, 0.5f);
    set(input, "inputString", text("Rovuda"));
    set(screen, "actGadget", input);
    osd.sync();
    osd.pointer(target(ok), OsdPointerKind::Click);
    // The click on ok copied the input's inputString into the screen's stringValue.
    EXPECT_EQ(field(screen, "stringValue"), "Rovuda");
    EXPECT_EQ(log(), "click ok;");
    // In a file requester a gadget without a command sends the input first.
    set(screen, "globalHandler", make("java.render.osd.dialog.FileRequesterDialog"));
    set(ok, "cmd", integer(0));
    osd.pointer(target(ok), OsdPointerKind::Click);
    EXPECT_EQ(log(), "click ok;input Rovuda;click ok;");
}

TEST_F(OsdBoxes, SlidersMapThePointerAlongTheirTrack) {
    const JavaValue slider = gadget("java.render.osd.Slider", "volume");
    osd.sync();
    const OsdElementId id = target(slider);
    EXPECT_TRUE(element(id).slider);
    // Each drag converts a stage x to view pixels with viewX: -0.5 becomes 400, 0 becomes 800 and
    // 0.9 becomes 1520.
    const auto drag = [&](OsdSliderPhase phase, double stageX) { osd.slider(id, phase, viewX(stageX)); };
    drag(OsdSliderPhase::Press, -0.5);  // the track's left end: a
    EXPECT_EQ(field(slider, "value"), "10");
    EXPECT_EQ(log(), "");  // the value did not change: no message
    // The track runs from stage x -0.5 to 0.5 over values 10 to 20, so x 0, halfway, gives 15.
    drag(OsdSliderPhase::Move, 0);
    EXPECT_EQ(field(slider, "value"), "15");
    drag(OsdSliderPhase::Release, 0.9);  // beyond x1: b
    // The value stops at 20 rather than following the pointer past the track.
    EXPECT_EQ(field(slider, "value"), "20");
    EXPECT_EQ(log(), "slider 15;slider 20;");
    drag(OsdSliderPhase::Move, -0.5);  // released: no drag goes on
    EXPECT_EQ(field(slider, "value"), "20");

    // Clicks do nothing else; arrow keys step.
    osd.pointer(id, OsdPointerKind::Click);
    // Each step moves the value by one and logs down or up: 20, 19, 18, then back to 19. The click
    // before the steps logged nothing.
    osd.sliderStep(id, -1);
    osd.sliderStep(id, -1);
    osd.sliderStep(id, 1);
    EXPECT_EQ(log(), "slider 15;slider 20;down;down;up;");
    EXPECT_EQ(field(slider, "value"), "19");

    // Left and Right without modifiers step the slider the pointer is on;
    // other keys, modifiers, releases and an unpointed slider do nothing.
    const std::uint32_t down = key_flag::kDown;
    const struct {
        const char* code;
        std::uint32_t flags;
        bool stepped;
    } keys[] = {
        {"ArrowLeft", down, false},  // not pointed yet
    };
    // Before any Enter no slider is pointed, so the arrow key reports no step.
    for (const auto& k : keys) EXPECT_EQ(osd.arrowKey(k.code, k.flags), k.stepped) << k.code;
    // Entering logs activate volume and makes this the pointed slider for arrow keys.
    osd.pointer(id, OsdPointerKind::Enter);
    const struct {
        const char* code;
        std::uint32_t flags;
        bool stepped;
    } pointedKeys[] = {
        {"ArrowRight", down, true},
        {"ArrowRight", down | key_flag::kRepeat, true},
        {"ArrowLeft", down, true},
        {"ArrowLeft", down, true},
        {"ArrowLeft", 0, false},                      // a release
        {"ArrowLeft", down | key_flag::kCtrl, false},
        {"ArrowRight", down | key_flag::kAlt, false},
        {"ArrowUp", down, false},
        {"KeyA", down, false},
    };
    // Only a plain or repeated key-down of ArrowLeft or ArrowRight steps; the two ups and two
    // downs leave the value at 19.
    for (const auto& k : pointedKeys) EXPECT_EQ(osd.arrowKey(k.code, k.flags), k.stepped) << k.code << ' ' << k.flags;
    EXPECT_EQ(log(), "slider 15;slider 20;down;down;up;activate volume;up;up;down;down;");
    EXPECT_EQ(field(slider, "value"), "19");
    osd.pointer(id, OsdPointerKind::Leave);
    // After Leave the slider is no longer pointed, so arrow keys do nothing.
    EXPECT_FALSE(osd.arrowKey("ArrowLeft", down));

    // x0 = x1 leaves the slider as it is.
    set(slider, "x1", number(-0.5f));
    drag(OsdSliderPhase::Press, 0.3);
    EXPECT_EQ(field(slider, "value"), "19");
    // A drag ends when its box goes out of sight.
    set(slider, "x1", number(0.5f));
    // With x1 back at 0.5, a press at x 0 sets 15 and starts a drag.
    drag(OsdSliderPhase::Press, 0);
    set(group, "active", integer(0));
    // Deactivating the group hides the box at this sync, which ends the drag, so the move to 0.5
    // leaves 15.
    osd.sync();
    drag(OsdSliderPhase::Move, 0.5);
    EXPECT_EQ(field(slider, "value"), "15");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(OsdBoxes, DropsGoToEnabledDropTargets) {
    const JavaValue bin = gadget("java.render.osd.Gadget", "bin");
    const JavaValue part = gadget("java.render.osd.Gadget", "part", 0, 0.5f);
    osd.sync();
    // drop takes the target element first and the dragged item second.
    osd.drop(target(bin), target(part));
    EXPECT_EQ(log(), "");  // not a drop target
    EXPECT_FALSE(element(target(bin)).dropTarget);
    set(bin, "dropEnabled", integer(1));
    // The flag is read back after the box is re-placed with setMatrix, with no sync in between.
    ASSERT_EQ(describe(call(get(bin, "phy"), "setMatrix", {vector(0, 0, 0), ypr()})), "void");
    EXPECT_TRUE(element(target(bin)).dropTarget);
    // A plain gadget outside an inventory is not draggable, so dropItem stays false.
    EXPECT_FALSE(element(target(bin)).dropItem);
    osd.drop(target(bin), target(part));
    EXPECT_EQ(log(), "drop part on bin;");
    set(part, "disabled", integer(1));
    // A disabled item is not dropped, so the log keeps its single entry.
    osd.drop(target(bin), target(part));
    EXPECT_EQ(log(), "drop part on bin;");
}

TEST_F(OsdBoxes, AnInventorysGadgetsDropOnlyOnTargetsOfOtherOsdsWithATooltip) {
    add("game/InventoryPanel.java", "package java.game;\npublic class InventoryPanel { public InventoryPanel() {} }\n");
    set(screen, "globalHandler", make("java.game.InventoryPanel"));
    const JavaValue part = gadget("java.render.osd.Gadget", "part");
    const JavaValue shelf = gadget("java.render.osd.Gadget", "shelf", 0, 0.5f);  // the inventory's own
    // The garage's Osd beside the inventory.
    const JavaValue garage = makeOsd();
    const JavaValue garageGroup = make("java.render.Group", {garage});
    const JavaValue car = make("java.render.osd.Gadget", {garage, text("car")});
    const JavaValue carBox = make("java.util.resource.PhysicsRef");
    set(car, "phy", carBox);
    ASSERT_EQ(describe(call(get(garageGroup, "gadget"), "addElement", {car})), "void");
    ASSERT_EQ(describe(call(carBox, "createBox", {garageGroup, number(1), number(1), number(1), text("car")})), "void");
    // Both the shelf and the car accept drops, so only the tooltip and the owning Osd decide each
    // case.
    for (const JavaValue& target : {shelf, car}) set(target, "dropEnabled", integer(1));
    ASSERT_EQ(describe(call(carBox, "setMatrix", {vector(0, -0.5f, 0), ypr()})), "void");
    osd.sync();
    const OsdElementId carTarget = *osd.boxElement(carBox.object());

    const struct {
        const char* name;
        JavaValue target;
        OsdElementId element;
        const char* tooltip;  // nullptr: none
        bool dropped;
    } cases[] = {
        {"another Osd's target without a tooltip", car, carTarget, nullptr, false},
        {"another Osd's target with an empty tooltip", car, carTarget, "", false},
        {"another Osd's target with a tooltip", car, carTarget, "Fit to car", true},
        {"the inventory's own target, even with a tooltip", shelf, target(shelf), "Shelf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set(c.target, "tooltip", c.tooltip ? text(c.tooltip) : JavaValue());
        set(garage, "log", text(""));
        set(screen, "log", text(""));
        osd.drop(c.element, target(part));
        EXPECT_EQ(field(garage, "log") + field(screen, "log"), c.dropped ? "drop part on car;" : "");
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(OsdBoxes, TheNightRacesGroupsShowTheFrontendPanelBehindTheirBoxes) {
    add("game/City.java", "package java.game;\npublic class City { public int nightRaceGroup = -1; public int nrWatchingGroup = -1; public City() {} }\n");
    const JavaValue city = make("java.game.City");
    const JavaValue other = make("java.render.Group", {screen});
    set(screen, "groups", make("java.util.Vector"));
    // The City's group indices refer to this vector: 0 is other, 1 is group.
    for (const JavaValue& each : {other, group}) ASSERT_EQ(describe(call(get(screen, "groups"), "addElement", {each})), "void");
    set(group, "active", integer(1));
    set(other, "active", integer(1));
    const JavaValue entry = gadget("java.render.osd.Gadget", "entry", 0.2f, 0.1f);
    // A box of the other group, placed like the first.
    const JavaValue watch = make("java.render.osd.Gadget", {screen, text("watch")});
    const JavaValue watchBox = make("java.util.resource.PhysicsRef");
    set(watch, "phy", watchBox);
    ASSERT_EQ(describe(call(get(other, "gadget"), "addElement", {watch})), "void");
    ASSERT_EQ(describe(call(watchBox, "createBox", {other, number(1), number(1), number(1), text("watch")})), "void");
    ASSERT_EQ(describe(call(watchBox, "setMatrix", {vector(0, 0, 0), ypr()})), "void");

    // The backdrops on the stage: the rectangles the sync made, by the box they stand behind.
    const auto backdrops = [&] {
        osd.sync();
        std::vector<OsdElementRecord> shown;
        // Scans element ids 1 to 63 for visible image rectangles.
        for (OsdElementId id = 1; id < 64; ++id) {
            const auto record = layer.record(id);
            if (record && record->kind == OsdKind::Rect && record->visible) shown.push_back(*record);
        }
        return shown;
    };
    EXPECT_TRUE(backdrops().empty());  // no city
    set(screen, "globalHandler", city);
    EXPECT_TRUE(backdrops().empty());  // the city names no group
    const struct {
        const char* field;
        std::int32_t index;
        OsdElementId behind;
    } cases[] = {
        {"nightRaceGroup", 1, target(entry)},
        {"nrWatchingGroup", 0, *osd.boxElement(watchBox.object())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        set(city, "nightRaceGroup", integer(-1));
        set(city, "nrWatchingGroup", integer(-1));
        set(city, c.field, integer(c.index));
        const auto shown = backdrops();
        ASSERT_EQ(shown.size(), 1u);
        const OsdElementRecord box = element(c.behind);
        // Each backdrop shows the same frontend image, covers its box exactly and stands one z
        // below it.
        EXPECT_EQ(shown[0].image, images.imageFor("frontend.rpk", 162));
        EXPECT_FLOAT_EQ(shown[0].left, box.left);
        EXPECT_FLOAT_EQ(shown[0].top, box.top);
        EXPECT_FLOAT_EQ(shown[0].width, box.width);
        EXPECT_FLOAT_EQ(shown[0].height, box.height);
        EXPECT_EQ(shown[0].z, box.z - 1);
    }
    // A hidden group's box has no backdrop; an index beyond the groups names none.
    set(other, "active", integer(0));
    EXPECT_TRUE(backdrops().empty());
    set(other, "active", integer(1));
    set(city, "nrWatchingGroup", integer(7));
    EXPECT_TRUE(backdrops().empty());
    // The backdrop goes with its box.
    set(city, "nightRaceGroup", integer(1));
    ASSERT_EQ(backdrops().size(), 1u);
    // Destroying entry's box removes its backdrop at the next sync.
    ASSERT_EQ(describe(call(get(entry, "phy"), "destroy")), "void");
    EXPECT_TRUE(backdrops().empty());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(OsdBoxes, AnInventoryPanelsFocusHookRunsWhileItsBoxIsFocusedAndVisible) {
    add("game/InventoryPanel.java", R"java(package java.game;
public class InventoryPanel {
    public Object inv;
    public int hooks;
    public InventoryPanel() {}
    public void focusHook() { hooks = hooks + 1; }
}
)java");
    add("game/Inventory.java", "package java.game;\npublic class Inventory { public Object caller; public Inventory() {} }\n");
    const JavaValue panel = make("java.game.InventoryPanel");
    set(panel, "inv", make("java.game.Inventory"));
    set(screen, "globalHandler", panel);
    const JavaValue slot = gadget("java.render.osd.Gadget", "slot");
    // The element is a drop item as soon as the gadget is made under an inventory panel, before
    // any sync.
    EXPECT_TRUE(element(target(slot)).dropItem);  // an inventory's gadget can be dragged
    osd.sync();
    osd.pointer(target(slot), OsdPointerKind::Enter);
    // run(100) lets 100 ms pass while the box is pointed, which yields five hook calls.
    run(100);
    EXPECT_EQ(field(panel, "hooks"), "5");  // every 20 ms
    osd.pointer(target(slot), OsdPointerKind::Leave);
    // After Leave the count stays at 5.
    run(100);
    EXPECT_EQ(field(panel, "hooks"), "5");
    // Not while the inventory has a caller.
    set(get(panel, "inv"), "caller", panel);
    // Entering again with caller set adds no calls.
    osd.pointer(target(slot), OsdPointerKind::Enter);
    run(100);
    EXPECT_EQ(field(panel, "hooks"), "5");
}

TEST_F(OsdBoxes, FailingCallbacksAreReportedAndTheOsdGoesOn) {
    // A gadget class whose click fails.
    add("render/osd/Broken.java", R"java(package java.render.osd;
import java.render.*;
public class Broken extends Gadget {
    public Broken(Osd o, String n) { super(o, n); }
    public void click() { missingMethod(); }
}
)java");
    const JavaValue broken = gadget("java.render.osd.Broken", "broken");
    const JavaValue fine = gadget("java.render.osd.Gadget", "fine", 0, 0.5f);
    osd.sync();
    // Broken's click calls a missing method; the failure goes into errors with an "OSD click: "
    // prefix, and the OSD keeps working.
    osd.pointer(target(broken), OsdPointerKind::Click);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("OSD click: ")) << errors[0];
    osd.pointer(target(fine), OsdPointerKind::Click);
    // The broken click logged nothing, and the next gadget's click still runs.
    EXPECT_EQ(log(), "click fine;");
}

TEST_F(OsdBoxes, BoxesGoWithTheirObjectsAndManyStayUsable) {
    // 10,000 boxes in one group.
    add("render/Many.java", R"java(package java.render;
import java.lang.*;
import java.util.resource.*;
public class Many {
    public static PhysicsRef[] make(Group group, int count) {
        PhysicsRef[] boxes = new PhysicsRef[count];
        for (int i = 0; i < count; i++) {
            boxes[i] = new PhysicsRef();
            boxes[i].createBox(group, 0.1, 0.1, 0.1, "box " + i);
            boxes[i].setMatrix(new Vector3(i * 0.0001, 0, 0), new Ypr());
        }
        return boxes;
    }
}
)java");
    // The static script method makes all 10,000 boxes on the script side; each createBox adds one
    // layer element.
    JavaValue boxes = call(JavaValue::classValue(java::intern("java.render.Many")), "make", {group, integer(10000)}).value();
    EXPECT_EQ(layer.size(), 10000u);
    osd.sync();
    // The sync yields one change record per box, 10,000 in all.
    const auto records = layer.takeChanges();
    EXPECT_EQ(records.size(), 10000u);
    // A gadget added after that many boxes must still be found and clicked.
    const JavaValue last = gadget("java.render.osd.Gadget", "last");
    osd.sync();
    osd.pointer(target(last), OsdPointerKind::Click);
    EXPECT_EQ(log(), "click last;");

    // Dropping the script objects drops their targets.
    boxes = JavaValue();
    runtime.collectGarbage();
    // After both the runtime and the cell collector run, only last's box remains.
    java::cellCollector().collectAll();
    EXPECT_EQ(layer.size(), 1u);
    // destroy() drops a box at once.
    ASSERT_EQ(describe(call(get(last, "phy"), "destroy")), "void");
    EXPECT_EQ(layer.size(), 0u);
}

}  // namespace
}  // namespace velk::ui
