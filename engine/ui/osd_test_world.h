// For the OSD's tests: the object store's test world with the render natives,
// an OSD layer over them, and a small script UI framework of its own shape
// (Osd, Group, Text, gadgets, a slider, a string input, a Vector).
#pragma once

#include <gtest/gtest.h>

#include "engine/script/objects/object_test_world.h"
#include "engine/script/render/render_natives.h"
#include "engine/ui/osd_scripts.h"

namespace velk::ui::testing {

// Path and Java source pairs that the fixture adds to the test world, shaped to the fields
// OsdScripts reads: Osd has cam, vp and the vpAspect, vpWidth and vpHeight values, Group has osd
// and active (1 by default), Text has renderinst. Script methods append to osd.log, so a test
// reads that string to see which framework calls the OSD made and in what order. Vector keeps its
// items in a fixed array of 64.
inline constexpr std::string_view kFrameworkSources[][2] = {
    {"lib/Vector.java", R"java(package java.util;
public class Vector {
    Object[] items = new Object[64];
    int count;
    public Vector() {}
    public void addElement(Object item) { items[count] = item; count = count + 1; }
    public int size() { return count; }
    public Object elementAt(int i) { return items[i]; }
}
)java"},
    {"lib/PhysicsRef.java", R"java(package java.util.resource;
import java.lang.*;
public class PhysicsRef extends ResourceRef {
    public PhysicsRef() {}
    public native void createBox(ResourceRef owner, float w, float h, float d, String label);
    public native void setMatrix(Vector3 position, Ypr orientation);
    public native Vector3 getPos();
    public native void destroy();
}
)java"},
    {"lib/RenderRef.java", R"java(package java.util.resource;
import java.lang.*;
public class RenderRef extends ResourceRef {
    public RenderRef() {}
    public native void create(ResourceRef parent, RenderRef type, String alias);
    public native void setMatrix(Vector3 position, Ypr orientation);
}
)java"},
    {"render/Viewport.java", R"java(package java.render;
import java.util.resource.*;
public class Viewport extends ResourceRef {
    public Viewport() {}
    public native void create(int priority, float left, float top, float width, float height);
    public native void destroy();
    public native void activate(int on);
    public native void resize(float left, float top, float width, float height);
    public native float getLeft();
    public native float getWidth();
    public native float getAspect();
}
)java"},
    {"render/Osd.java", R"java(package java.render;
import java.util.*;
import java.util.resource.*;
import java.render.osd.*;
public class Osd extends ResourceRef {
    public Object cam;
    public Viewport vp;
    public float vpAspect = 1;
    public float vpWidth = 1;
    public float vpHeight = 1;
    public Text dark;
    public Gadget actGadget;
    public Gadget pointedGadget;
    public Object globalHandler;
    public String stringValue;
    public Vector rectangles = new Vector();
    public Vector groups;
    public String log = "";
    public Osd() {}
    public void activateText(Group group, Gadget gadget) { pointedGadget = gadget; log = log + "activate " + gadget.name + ";"; }
    public void deactivateText() { log = log + "deactivate " + pointedGadget.name + ";"; pointedGadget = null; }
}
)java"},
    {"render/Group.java", R"java(package java.render;
import java.util.*;
import java.util.resource.*;
public class Group extends ResourceRef {
    public Osd osd;
    public int active = 1;
    public Vector gadget = new Vector();
    public Group(Osd o) { osd = o; }
}
)java"},
    {"render/Text.java", R"java(package java.render;
import java.lang.*;
import java.util.resource.*;
public class Text extends ResourceRef {
    public String text;
    public Object renderinst;
    public Text() {}
    public native void create(ResourceRef owner, ResourceRef font, float x, float y);
    public native void update();
    public native void changeAlign(int align);
    public native void changeColor(int argb);
    public native void setPos(float x, float y);
    public native Vector3 getPos();
    public native void setScale(float x, float y);
    public native float getWidthPixels(String text, ResourceRef font);
}
)java"},
    {"render/osd/Gadget.java", R"java(package java.render.osd;
import java.render.*;
import java.util.resource.*;
public class Gadget {
    public PhysicsRef phy;
    public Object parent;
    public Object rect;
    public Object label;
    public int disabled;
    public int nofocus;
    public int cmd = 1;
    public int dropEnabled;
    public String tooltip;
    public String name;
    public Osd osd;
    public Gadget(Osd o, String n) { osd = o; name = n; }
    public void click() { osd.log = osd.log + "click " + name + ";"; }
    public void drop(Gadget item) { osd.log = osd.log + "drop " + item.name + " on " + name + ";"; }
}
)java"},
    {"render/osd/Slider.java", R"java(package java.render.osd;
import java.render.*;
public class Slider extends Gadget {
    public float x0 = -0.5;
    public float x1 = 0.5;
    public float a = 10;
    public float b = 20;
    public float value = 10;
    public Slider(Osd o, String n) { super(o, n); }
    public void setValue(float v) { value = v; }
    public void sendMessage() { osd.log = osd.log + "slider " + value + ";"; }
    public void increase() { value = value + 1; osd.log = osd.log + "up;"; }
    public void decrease() { value = value - 1; osd.log = osd.log + "down;"; }
}
)java"},
    {"render/osd/StringInput.java", R"java(package java.render.osd;
import java.render.*;
public class StringInput extends Gadget {
    public String inputString;
    public StringInput(Osd o, String n) { super(o, n); }
    public void sendMessage() { osd.log = osd.log + "input " + inputString + ";"; }
}
)java"},
    {"render/osd/Label.java", R"java(package java.render.osd;
import java.render.*;
public class Label {
    public Text txt;
    public Label() {}
}
)java"},
    {"render/osd/FileRequesterDialog.java", R"java(package java.render.osd.dialog;
public class FileRequesterDialog {
    public FileRequesterDialog() {}
}
)java"},
};

// Forwards what the OSD does not take, as the scene would get it.
class RecordingScene final : public script::render::RenderChangeSink {
public:
    // The render changes OsdScripts passed on rather than taking as rectangles or decal buttons.
    std::vector<script::render::RenderInstanceRecord> records;
    void renderChanged(const script::render::RenderInstanceRecord& record) override { records.push_back(record); }
};

// Members are constructed in declaration order after the ObjectWorld base: scene, relay, render,
// layer, images, then osd, which needs all the others, so that order must be kept.
class OsdWorld : public ::testing::Test, public script::testing::ObjectWorld {
public:
    // The relay starts out pointing at the scene, so any render change announced before setTarget
    // goes straight there.
    explicit OsdWorld(script::testing::TestFiles files = {})
        : ObjectWorld(std::move(files)),
          relay(scene),
          render(store, relay),
          images(runtime.environment()),
          osd(runtime, store, render, layer, images, scene) {
        // From here on, render changes pass through the OSD, which hands the ones it does not take
        // on to the scene.
        relay.setTarget(osd);
        if (auto registered = script::render::registerRenderNatives(runtime.natives(), runtime.environment(), store,
                                                                    render);
            !registered) {
            // A failed registration is a non-fatal test failure; construction goes on so later
            // checks still run.
            ADD_FAILURE() << registered.error().message();
        }
        if (auto registered = osd.registerNatives(runtime.natives()); !registered) {
            ADD_FAILURE() << registered.error().message();
        }
        // Failed pointer callbacks arrive here as "OSD click: ..." messages for tests to inspect.
        osd.onError([this](std::string message) { errors.push_back(std::move(message)); });
        // The framework classes are added only after both sets of natives are registered.
        for (const auto& [path, text] : kFrameworkSources) add(std::string(path), text);
        // Gives the layer a fixed 1600 by 900 view.
        layer.setViewSize(1600, 900);
    }
    // Runs dispose() while the runtime, render and layer are all still alive; the OsdScripts
    // destructor calls it again later on already cleared state.
    ~OsdWorld() { osd.dispose(); }

    // An Osd on screen (with a camera) and one group in it.
    java::JavaValue makeOsd(bool onScreen = true) {
        // Any object in `cam` satisfies the visibility rule, so a Vector is used; with onScreen
        // false, cam stays unset and every element of that Osd stays hidden.
        java::JavaValue made = make("java.render.Osd");
        if (onScreen) set(made, "cam", make("java.util.Vector"));
        return made;
    }
    void set(const java::JavaValue& object, std::string_view name, java::JavaValue value) {
        // A failed write becomes a non-fatal test failure instead of stopping the test.
        if (auto done = runtime.set(object, java::intern(name), std::move(value)); !done) {
            ADD_FAILURE() << done.error().message();
        }
    }
    java::JavaValue get(const java::JavaValue& object, std::string_view name) {
        auto value = runtime.get(object, name);
        // A failed read yields an empty JavaValue.
        return value ? *value : java::JavaValue();
    }
    // Boxed as floating, matching the float fields and parameters of the framework classes.
    static java::JavaValue number(float value) { return java::JavaValue::floating(value); }
    static java::JavaValue integer(std::int32_t value) { return java::JavaValue::integer(value); }
    static java::JavaValue text(std::string value) { return java::JavaValue::text(std::move(value)); }
    // Built through the Vector3 constructor with the three coordinates as arguments.
    java::JavaValue vector(float x, float y, float z) { return make("java.lang.Vector3", {number(x), number(y), number(z)}); }
    java::JavaValue ypr() { return make("java.lang.Ypr"); }

    // The element's current record.
    OsdElementRecord element(OsdElementId id) {
        const auto found = layer.record(id);
        // A missing element fails the expectation and yields a default record, so the test can
        // keep going.
        EXPECT_TRUE(found) << "no element " << id;
        return found.value_or(OsdElementRecord{});
    }

    // The declaration order here is the construction order the constructor's initializer list
    // depends on.
    RecordingScene scene;
    RenderChangeRelay relay;
    script::render::ScriptRender render;
    OsdLayer layer;
    OsdImages images;
    OsdScripts osd;
    // Collects every message passed to the OSD's onError sink.
    std::vector<std::string> errors;
};

}  // namespace velk::ui::testing
