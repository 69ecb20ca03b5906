/*
 * Tests the natives that registerHostStubs adds, calling each through a NativeHarness and checking
 * both the returned value and the report lines. It covers the plain stubs, initControllers storing
 * its file in the java.io.Controller field, the empty GarbageCollector object, the silent water
 * calls, and LoadingScreen.show existing only after registerLoadingScreenStub. Each test gets a
 * fresh harness from the fixture, so reports and registrations never carry over from one test to
 * the next.
 */
#include "engine/script/natives/host_stubs.h"

#include <gtest/gtest.h>

#include "engine/script/natives/native_test_harness.h"

namespace velk::script {
namespace {

using testing::describe;
using testing::NativeHarness;
using testing::ReportLine;

// A null that still carries a type, so an argument matches an overload's parameter type without
// building a real object.
JavaValue typedNull(std::string_view type) { return JavaValue::null(java::intern(type)); }

class HostStubs : public ::testing::Test {
protected:
    // Registration must succeed before any call; ASSERT stops the test early, because later
    // lookups would fail for an unrelated reason.
    void SetUp() override { ASSERT_TRUE(registerHostStubs(h.natives, h.environment)); }
    NativeHarness h;
};

TEST_F(HostStubs, ReportAndReturnVoid) {
    struct Case {
        const char* className;
        const char* method;
        std::vector<JavaValue> arguments;
        const char* report;
    };
    const Case cases[] = {
        {"java.util.resource.ResourceRef", "precache", {}, "Host stub: java.util.resource.ResourceRef.precache()"},
        {"java.util.resource.ResourceRef", "cache", {}, "Host stub: java.util.resource.ResourceRef.cache()"},
        {"java.util.resource.ResourceRef", "unload", {}, "Host stub: java.util.resource.ResourceRef.unload()"},
        {"java.util.resource.GroundRef", "setPedestrianDensityN", {JavaValue::floating(0.5f)},
         "Host stub: java.util.resource.GroundRef.setPedestrianDensityN(float)"},
        {"java.util.resource.GroundRef", "addPedestrianType", {typedNull("GameRef")},
         "Host stub: java.util.resource.GroundRef.addPedestrianType(GameRef)"},
        {"java.game.Frontend", "init", {}, "Host stub: java.game.Frontend.init()"},
        {"java.render.GfxEngine", "flush", {}, "Host stub: java.render.GfxEngine.flush()"},
        {"java.sound.Sound", "init", {}, "Host stub: java.sound.Sound.init()"},
        {"java.io.Input", "enablePointingDevice", {}, "Host stub: java.io.Input.enablePointingDevice()"},
        {"java.lang.GarbageCollector", "push", {typedNull("Object")},
         "Host stub: java.lang.GarbageCollector.push(Object)"},
        {"java.lang.GarbageCollector", "flush", {}, "Host stub: java.lang.GarbageCollector.flush()"},
        {"java.io.Input", "initControllers", {typedNull("Init"), JavaValue::text("pad.cfg")},
         "Host stub: java.io.Input.initControllers(Init, String)"},
    };
    // Each case must give exactly one "native" line, so reports are cleared first and lines from
    // earlier cases cannot pile up.
    for (const Case& c : cases) {
        h.reports.clear();
        EXPECT_EQ(describe(h.call(c.className, c.method, c.arguments)), "void void") << c.method;
        EXPECT_EQ(h.reports, (std::vector<ReportLine>{{"native", c.report}})) << c.method;
    }
}

TEST_F(HostStubs, InitControllersSetsTheControlFile) {
    const Symbol controller = java::intern("java.io.Controller");
    const Symbol controlFile = java::intern("controlFile");
    // The field exists before any call, because registration seeds it with an empty String.
    ASSERT_NE(h.natives.getField(controller, controlFile), nullptr);
    EXPECT_EQ(describe(*h.natives.getField(controller, controlFile)), "String ");
    // The second argument is the file; the Init argument is only matched by type.
    ASSERT_TRUE(h.call("java.io.Input", "initControllers", {typedNull("Init"), JavaValue::text("controls/pad.cfg")}));
    EXPECT_EQ(describe(*h.natives.getField(controller, controlFile)), "String controls/pad.cfg");
}

TEST_F(HostStubs, GarbageCollectorConstructor) {
    const Result<JavaValue> collector = h.call("java.lang.GarbageCollector", "<init>", {});
    ASSERT_TRUE(collector);
    // The value's type text is the short name GarbageCollector, though the object is created under
    // the full java.lang name.
    EXPECT_EQ(collector->type()->text, "GarbageCollector");
    ASSERT_NE(collector->object(), nullptr);
    EXPECT_TRUE(collector->object()->fields.empty());
    EXPECT_EQ(h.reports, (std::vector<ReportLine>{{"native", "Host stub: java.lang.GarbageCollector.<init>()"}}));
}

TEST_F(HostStubs, WaterCallsAreSilent) {
    const JavaValue corner = typedNull("Vector3");
    const JavaValue depth = JavaValue::floating(1);
    EXPECT_EQ(describe(h.call("java.util.resource.GroundRef", "setWater", {corner, corner, depth, depth})),
              "void void");
    EXPECT_EQ(describe(h.call("java.util.resource.GroundRef", "addWaterLimit", {corner, corner})), "void void");
    // Both water natives are empty lambdas, so nothing reaches the report list.
    EXPECT_TRUE(h.reports.empty());
}

TEST_F(HostStubs, LoadingScreenOnlyWhenAsked) {
    const JavaValue arguments[] = {JavaValue::resourcePair("frontend.rpk", 1), JavaValue::integer(0)};
    // Host stubs alone do not include show, so the first call fails with no report; the single
    // line checked afterwards proves that.
    EXPECT_EQ(describe(h.call("java.game.LoadingScreen", "show", {arguments[0], arguments[1]})), "error: no native");
    ASSERT_TRUE(registerLoadingScreenStub(h.natives, h.environment));
    EXPECT_EQ(describe(h.call("java.game.LoadingScreen", "show", {arguments[0], arguments[1]})), "void void");
    EXPECT_EQ(h.reports,
              (std::vector<ReportLine>{{"native", "Host stub: java.game.LoadingScreen.show(ResourceRef, int)"}}));
}

}  // namespace
}  // namespace velk::script
