/*
 * Drives the OSD text and viewport natives through script calls on a test world and checks the
 * element record the OSD layer keeps for each text. The checks cover placement on a 0 to 100 stage
 * scale through the owner's viewport, font size, colour and opacity, alignment, depth, visibility,
 * the fade curtain, width measurement and removal after collection. The fixture's helpers build
 * font, viewport and text objects as scripts would, asserting that each create returns void.
 * record looks the text's element up again on every call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/osd_test_world.h"

namespace velk::ui {
namespace {

using java::JavaValue;
using script::testing::describe;

struct OsdTexts : testing::OsdWorld {
    // Fonts go to the natives as ResourceRef objects holding the id, the form both Text.create and
    // getWidthPixels take.
    JavaValue font(std::int32_t id) { return make("java.util.resource.ResourceRef", {integer(id)}); }
    // Bounds are fractions of the stage: left 0.5 with width 0.5 selects the right half, as the
    // first test uses.
    JavaValue viewport(std::int32_t priority, float left, float top, float width, float height) {
        JavaValue made = make("java.render.Viewport");
        EXPECT_EQ(describe(call(made, "create", {integer(priority), number(left), number(top), number(width), number(height)})),
                  "void");
        return made;
    }
    // A text created in `owner` with the font, at (x, y).
    JavaValue text(const JavaValue& owner, std::int32_t fontId, float x, float y, std::string shown = "") {
        JavaValue made = make("java.render.Text");
        EXPECT_EQ(describe(call(made, "create", {owner, font(fontId), number(x), number(y)})), "void");
        // The element only gets the string on update, so an empty string skips both the field and
        // the update.
        if (!shown.empty()) {
            set(made, "text", testing::OsdWorld::text(shown));
            EXPECT_EQ(describe(call(made, "update")), "void");
        }
        return made;
    }
    // Reads the element afresh on each call, so each check sees the state after the native call
    // just before it.
    OsdElementRecord record(const JavaValue& text) { return element(*osd.textElement(text.object())); }
};

TEST_F(OsdTexts, TextsArePlacedThroughTheirOwnersViewport) {
    const JavaValue screen = makeOsd();
    set(screen, "vp", viewport(0, 0.5f, 0, 0.5f, 1));  // the right half
    const JavaValue group = make("java.render.Group", {screen});
    // x and y run from -1 to 1 across the viewport with -1 at the top, so (0, -1) is its
    // horizontal centre and top edge.
    const JavaValue title = text(group, 37, 0, -1, "Nightcurb");
    OsdElementRecord shown = record(title);
    EXPECT_EQ(shown.kind, OsdKind::Text);
    EXPECT_EQ(shown.text, "Nightcurb");
    EXPECT_FLOAT_EQ(shown.left, 75);  // the centre of the right half
    EXPECT_FLOAT_EQ(shown.top, 0);
    EXPECT_EQ(shown.fontPx, 24);      // font 37
    EXPECT_EQ(shown.color, 0xFFFFFFu);
    EXPECT_EQ(shown.align, OsdTextAlign::Left);
    EXPECT_EQ(shown.z, 12);           // depth 2 at priority 0
    EXPECT_TRUE(shown.visible);

    // Alignment, colour, scale and position.
    ASSERT_EQ(describe(call(title, "changeAlign", {integer(1)})), "void");
    EXPECT_EQ(record(title).align, OsdTextAlign::Center);
    ASSERT_EQ(describe(call(title, "changeAlign", {integer(0)})), "void");
    EXPECT_EQ(record(title).align, OsdTextAlign::Right);
    ASSERT_EQ(describe(call(title, "changeAlign", {integer(7)})), "void");
    EXPECT_EQ(record(title).align, OsdTextAlign::Left);
    // The top byte is alpha: 0x80 gives opacity 128/255, about 0.502, and the record keeps only
    // the low 24 bits as the colour.
    ASSERT_EQ(describe(call(title, "changeColor", {integer(static_cast<std::int32_t>(0x80FF0000u))})), "void");
    EXPECT_EQ(record(title).color, 0xFF0000u);
    EXPECT_NEAR(record(title).opacity, 0.502, 0.0005);
    ASSERT_EQ(describe(call(title, "changeColor", {integer(-1)})), "void");  // 0xFFFFFFFF
    EXPECT_EQ(record(title).color, 0xFFFFFFu);
    EXPECT_EQ(record(title).opacity, 1);
    // The second scale factor multiplies the font size: 24 x 0.5 is 12, and 24 x 0.01 is raised to
    // the one-pixel floor.
    ASSERT_EQ(describe(call(title, "setScale", {number(1), number(0.5f)})), "void");
    EXPECT_EQ(record(title).fontPx, 12);
    ASSERT_EQ(describe(call(title, "setScale", {number(1), number(0.01f)})), "void");
    EXPECT_EQ(record(title).fontPx, 1);  // never below one pixel
    // (-1, 1) is the viewport's left edge, 50 on the stage, and its bottom, 100, while getPos
    // still answers the script's own coordinates.
    ASSERT_EQ(describe(call(title, "setPos", {number(-1), number(1)})), "void");
    EXPECT_FLOAT_EQ(record(title).left, 50);
    EXPECT_FLOAT_EQ(record(title).top, 100);
    EXPECT_EQ(field(call(title, "getPos").value(), "x"), "-1");
    // A point that is not a number leaves the text where it was.
    ASSERT_EQ(describe(call(title, "setPos", {number(NAN), number(0)})), "void");
    EXPECT_FLOAT_EQ(record(title).left, 50);
}

// Depth follows viewport priority. Visibility needs both an active group and an Osd with a camera,
// and it is recomputed on sync, so each field change below is followed by osd.sync() before the
// record is read.
TEST_F(OsdTexts, HigherViewportPriorityIsInFrontAndHiddenWithoutACamera) {
    const JavaValue front = makeOsd();
    set(front, "vp", viewport(2, 0, 0, 1, 1));
    const JavaValue back = makeOsd();
    set(back, "vp", viewport(1, 0, 0, 1, 1));
    const JavaValue high = text(front, 15, 0, 0, "front");
    const JavaValue low = text(back, 15, 0, 0, "back");
    EXPECT_GT(record(high).z, record(low).z);

    // A text whose Osd has no camera stays hidden though its group is active.
    const JavaValue offScreen = makeOsd(false);
    const JavaValue group = make("java.render.Group", {offScreen});
    const JavaValue hidden = text(group, 15, 0, 0, "hidden");
    osd.sync();
    EXPECT_FALSE(record(hidden).visible);
    set(offScreen, "cam", make("java.util.Vector"));
    osd.sync();
    EXPECT_TRUE(record(hidden).visible);
    set(group, "active", integer(0));
    osd.sync();
    EXPECT_FALSE(record(hidden).visible);
}

// The fade font drops the letters at once, but the text becomes the full-stage curtain only after
// it is the Osd's dark field and its colour changes again. A colour change before that leaves it a
// text.
TEST_F(OsdTexts, FadeFontTextIsTheCurtainWhenItIsTheOsdsDarkText) {
    const JavaValue screen = makeOsd();
    const JavaValue fade = text(screen, 6693, 0.3f, 0.3f);
    set(fade, "text", testing::OsdWorld::text("letters"));
    ASSERT_EQ(describe(call(fade, "update")), "void");
    EXPECT_EQ(record(fade).text, "");  // fade fonts draw no letters
    ASSERT_EQ(describe(call(fade, "changeColor", {integer(0x40000000)})), "void");
    EXPECT_EQ(record(fade).kind, OsdKind::Text);  // not the Osd's dark text yet
    set(screen, "dark", fade);
    ASSERT_EQ(describe(call(fade, "changeColor", {integer(0x40000000)})), "void");
    const OsdElementRecord curtain = record(fade);
    EXPECT_EQ(curtain.kind, OsdKind::Curtain);
    // Alpha 0x40 is 64, so opacity is 64/255. The curtain ignores the text's (0.3, 0.3) position
    // and spans 0 to 100 both ways.
    EXPECT_NEAR(curtain.opacity, 64.0 / 255, 1e-6);
    EXPECT_EQ((std::array{curtain.left, curtain.top, curtain.width, curtain.height}),
              (std::array<float, 4>{0, 0, 100, 100}));
}

// Without a measure, getWidthPixels applies the per-character estimate at the font's pixel size.
// Font 32 is 20 px, so Hello is (3 x 0.58 + 2 x 0.28) x 20 = 46. Font 34 is 40 px, so "a b" is
// 1.49 x 40 = 59.6.
TEST_F(OsdTexts, WidthEstimateWithoutAMeasuringSurface) {
    const JavaValue measured = make("java.render.Text");
    const auto width = [&](std::string shown, std::int32_t fontId) {
        return java::arithmeticNumber(call(measured, "getWidthPixels", {testing::OsdWorld::text(shown), font(fontId)}).value());
    };
    // H, e and o wide, the two l narrow, at 20 px (font 32).
    EXPECT_NEAR(width("Hello", 32), (0.58 * 3 + 0.28 * 2) * 20, 1e-4);
    EXPECT_NEAR(width("a b", 34), (0.58 * 2 + 0.33) * 40, 1e-4);
    EXPECT_EQ(width("", 34), 0);
}

TEST_F(OsdTexts, TheShellsMeasuringSurfaceGivesTheWidthWhenItHasOne) {
    const JavaValue measured = make("java.render.Text");
    const auto width = [&](std::string shown, std::int32_t fontId) {
        return java::arithmeticNumber(call(measured, "getWidthPixels", {testing::OsdWorld::text(shown), font(fontId)}).value());
    };
    std::vector<std::pair<std::string, double>> asked;
    // A surface that answers 7 px per byte, and none for texts starting "?".
    osd.setTextMeasure([&](std::string_view text, double fontPx) -> std::optional<double> {
        asked.emplace_back(std::string(text), fontPx);
        if (text.starts_with("?")) return std::nullopt;
        if (text.starts_with("!")) return -1.0;  // not a width: the estimate stands in
        return 7.0 * static_cast<double>(text.size());
    });
    EXPECT_EQ(width("Hello", 32), 35);
    EXPECT_NEAR(width("?lo", 32), (0.58 * 2 + 0.28) * 20, 1e-4);
    EXPECT_NEAR(width("!lo", 32), (0.28 * 2 + 0.58) * 20, 1e-4);
    // The surface was asked for all three texts, including the two whose answers went unused.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, double>>{{"Hello", 20}, {"?lo", 20}, {"!lo", 20}}));
    // A configured screen width scales the measured width as it does the estimate.
    add("util/Config.java", "package java.util;\npublic class Config { public static int video_x = 3200; }\n");
    EXPECT_EQ(width("Hello", 32), 70);  // 3200 / the 1600 px stage
}

// Each native failure must surface its own message, both for a receiver that is a plain int and
// for script objects used before create.
TEST_F(OsdTexts, FailuresCarryTheirMessages) {
    // Natives called on a receiver that is no script object (as a static call would).
    const auto direct = [&](std::string_view className, std::string_view method, std::vector<JavaValue> arguments) {
        java::JavaContext context{runtime.machine(), 0, false};
        script::NativeScorer any = [](java::Symbol, const JavaValue&) -> std::optional<int> { return 0; };
        const std::optional<java::HostResult> result = runtime.natives().invoke(
            context, java::intern(className), java::intern(method), JavaValue::integer(3), arguments, &any);
        if (!result) return std::string("no native");
        return result->kind() == java::HostResult::Kind::Error ? result->failure().message() : std::string("ran");
    };
    EXPECT_EQ(direct("java.render.Text", "update", {}), "Text native requires a Java Text object");
    EXPECT_EQ(direct("java.render.Viewport", "getLeft", {}), "Viewport receiver is not a Java object: int");
    EXPECT_EQ(direct("java.util.resource.PhysicsRef", "createBox",
                     {make("java.render.Group", {makeOsd()}), number(1), number(1), number(1), testing::OsdWorld::text("x")}),
              "OSD hit target requires a Java object: int");

    const JavaValue screen = makeOsd();
    const JavaValue fresh = make("java.render.Text");
    // An uncreated Text fails update and an uncreated Viewport fails its getters, as errors
    // returned to the script.
    EXPECT_EQ(describe(call(fresh, "update")), "error: Text.create must run before updating OSD text");
    const JavaValue unmade = make("java.render.Viewport");
    EXPECT_EQ(describe(call(unmade, "getLeft")), "error: Viewport has not been created");
}

// resize moves the viewport's texts at once, with no sync: x = 1 sits at 100 on a full-stage
// viewport and at 50 once the width halves.
TEST_F(OsdTexts, ViewportsResizeAndMoveTheirTexts) {
    const JavaValue screen = makeOsd();
    const JavaValue port = viewport(0, 0, 0, 1, 1);
    set(screen, "vp", port);
    const JavaValue shown = text(screen, 15, 1, 0, "edge");
    EXPECT_FLOAT_EQ(record(shown).left, 100);
    ASSERT_EQ(describe(call(port, "resize", {number(0), number(0), number(0.5f), number(1)})), "void");
    EXPECT_FLOAT_EQ(record(shown).left, 50);
    EXPECT_EQ(describe(call(port, "getWidth")), "0.5");
    // 1600 x 900 stage, half its width: (800 / 900).
    EXPECT_NEAR(java::arithmeticNumber(call(port, "getAspect").value()), 800.0 / 900, 1e-6);
    // After destroy the text falls back to the default full-stage layout, and the viewport's
    // getters fail as if it had never been created.
    ASSERT_EQ(describe(call(port, "destroy")), "void");
    EXPECT_FLOAT_EQ(record(shown).left, 100);  // back in the default layout
    EXPECT_EQ(describe(call(port, "getWidth")), "error: Viewport has not been created");
}

// A text follows its renderinst handle's setMatrix, mapped like setPos on the default layout:
// (0.5, -0.5) gives left 75 and top 25.
TEST_F(OsdTexts, TextsGoWithTheirScriptObjectsAndFollowTheirRenderInstance) {
    const JavaValue screen = makeOsd();
    JavaValue shown = text(screen, 15, 0, 0, "short-lived");
    const OsdElementId id = *osd.textElement(shown.object());
    // Clears the pending change records, so the last record read at the end is the one the
    // collection produced.
    layer.takeChanges();

    // The text follows the handle it names, even one that is no render instance.
    const JavaValue anchor = make("java.util.resource.RenderRef");
    set(shown, "renderinst", anchor);
    ASSERT_EQ(describe(call(anchor, "setMatrix", {vector(0.5f, -0.5f, 0), ypr()})), "void");
    EXPECT_FLOAT_EQ(element(id).left, 75);
    EXPECT_FLOAT_EQ(element(id).top, 25);

    // A real render instance takes its follower along too, once a sync has seen who follows it.
    const JavaValue lamp = make("java.util.resource.RenderRef");
    ASSERT_EQ(describe(call(lamp, "create", {screen, JavaValue::null(java::intern("RenderRef")), testing::OsdWorld::text("lamp")})),
              "void");
    set(shown, "renderinst", lamp);
    // This sync runs after the renderinst link is set, so the link is part of what it sees before
    // setMatrix.
    osd.sync();
    ASSERT_EQ(describe(call(lamp, "setMatrix", {vector(-0.5f, 0.5f, 0), ypr()})), "void");
    EXPECT_FLOAT_EQ(element(id).left, 25);
    EXPECT_FLOAT_EQ(element(id).top, 75);
    EXPECT_EQ(scene.records.back().alias, "lamp");  // and the instance itself still reaches the scene

    // A megabyte of text goes through whole.
    set(shown, "text", testing::OsdWorld::text(std::string(1 << 20, 'x')));
    ASSERT_EQ(describe(call(shown, "update")), "void");
    EXPECT_EQ(element(id).text.size(), std::size_t{1} << 20);

    set(shown, "renderinst", JavaValue());
    shown = JavaValue();
    runtime.collectGarbage();
    java::cellCollector().collectAll();
    EXPECT_FALSE(layer.has(id));
    const auto records = layer.takeChanges();
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(records.back().removed);
    EXPECT_EQ(records.back().id, id);
}

}  // namespace
}  // namespace velk::ui
