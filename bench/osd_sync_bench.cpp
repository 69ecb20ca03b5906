// The OSD's 50 ms sync with 2,000 elements (1,600 texts and 400 hit boxes of
// gadgets in 20 groups), of which 10 % change per tick (160 texts get a new
// text, 40 boxes move). Per tick, side by side: the scripts' own changes
// (through the class runtime and the OSD natives) and the OSD's part of the
// tick (the visibility sync, taking the changed records and writing them as
// the batch's JSON). Processor time per tick, median and 90th percentile
// over N ticks, and the whole tick as a share of the 50 ms period.
//   velk_bench_osd_sync [TICKS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "engine/data/json_writer.h"
#include "engine/script/java_runtime.h"
#include "engine/script/objects/game_object_natives.h"
#include "engine/script/objects/object_store.h"
#include "engine/script/render/render_natives.h"
#include "engine/ui/osd_scripts.h"

namespace {

using velk::java::JavaValue;
using velk::java::intern;

// Derived counts: a tenth of each kind changes per tick, so 160 of the 1,600 texts and 40 of the
// 400 boxes; together the 2,000 elements are checked against the layer after the first sync.
constexpr int kTexts = 1600;
constexpr int kBoxes = 400;
constexpr int kGroups = 20;
constexpr int kChangedTexts = kTexts / 10;
constexpr int kMovedBoxes = kBoxes / 10;
constexpr double kPeriodMs = 50;

// A minimal class library plus the Bench class. Build spreads texts and boxes over groups by index
// modulo the group count, so 400 boxes over 20 groups put 20 gadgets in each group's Vector,
// within its fixed 64 slots. Change works on a rotating window: tick 1 touches texts 160 to 319,
// and tick 10 wraps back to text 0; boxes advance 40 per tick the same way.
const char* const kSources[][2] = {
    {"lib/ResourceRef.java", "package java.util.resource;\npublic class ResourceRef { public ResourceRef() {} }\n"},
    {"lib/Vector3.java", R"(package java.lang;
public class Vector3 { public float x; public float y; public float z; public Vector3() {}
    public Vector3(float a, float b, float c) { x = a; y = b; z = c; } }
)"},
    {"lib/Ypr.java", "package java.lang;\npublic class Ypr { public float y; public float p; public float r; public Ypr() {} }\n"},
    {"lib/Vector.java", R"(package java.util;
public class Vector {
    Object[] items = new Object[64];
    int count;
    public Vector() {}
    public void addElement(Object item) { items[count] = item; count = count + 1; }
    public int size() { return count; }
    public Object elementAt(int i) { return items[i]; }
}
)"},
    {"lib/PhysicsRef.java", R"(package java.util.resource;
import java.lang.*;
public class PhysicsRef extends ResourceRef {
    public PhysicsRef() {}
    public native void createBox(ResourceRef owner, float w, float h, float d, String label);
    public native void setMatrix(Vector3 position, Ypr orientation);
}
)"},
    {"render/Osd.java", R"(package java.render;
import java.util.resource.*;
public class Osd extends ResourceRef { public Object cam; public Osd() { cam = this; } }
)"},
    {"render/Group.java", R"(package java.render;
import java.util.*;
import java.util.resource.*;
public class Group extends ResourceRef { public Osd osd; public int active = 1; public Vector gadget = new Vector();
    public Group(Osd o) { osd = o; } }
)"},
    {"render/Text.java", R"(package java.render;
import java.util.resource.*;
public class Text extends ResourceRef {
    public String text;
    public Text() {}
    public native void create(ResourceRef owner, ResourceRef font, float x, float y);
    public native void update();
}
)"},
    {"render/Gadget.java", R"(package java.render;
import java.util.resource.*;
public class Gadget { public PhysicsRef phy; public Object rect; public Object label; public Gadget() {} }
)"},
    {"render/Bench.java", R"(package java.render;
import java.lang.*;
import java.util.resource.*;
public class Bench {
    public static Osd osd;
    public static Group[] groups;
    public static Text[] texts;
    public static PhysicsRef[] boxes;
    public static Ypr still;

    public static void build(int textCount, int boxCount, int groupCount) {
        osd = new Osd();
        groups = new Group[groupCount];
        for (int g = 0; g < groupCount; g++) groups[g] = new Group(osd);
        ResourceRef font = new ResourceRef();
        texts = new Text[textCount];
        for (int i = 0; i < textCount; i++) {
            texts[i] = new Text();
            texts[i].create(groups[i % groupCount], font, (i % 40) * 0.05 - 1, (i / 40) * 0.05 - 1);
            texts[i].text = "text " + i;
            texts[i].update();
        }
        boxes = new PhysicsRef[boxCount];
        still = new Ypr();
        for (int i = 0; i < boxCount; i++) {
            Group group = groups[i % groupCount];
            boxes[i] = new PhysicsRef();
            boxes[i].createBox(group, 0.3, 0.1, 0.1, "button " + i);
            Gadget gadget = new Gadget();
            gadget.phy = boxes[i];
            gadget.rect = group;
            group.gadget.addElement(gadget);
            boxes[i].setMatrix(new Vector3((i % 20) * 0.1 - 1, (i / 20) * 0.1 - 1, 0), still);
        }
    }

    public static void change(int tick, int textChanges, int boxChanges) {
        int first = (tick * textChanges) % texts.length;
        for (int i = 0; i < textChanges; i++) {
            Text text = texts[(first + i) % texts.length];
            text.text = "tick " + tick;
            text.update();
        }
        first = (tick * boxChanges) % boxes.length;
        for (int i = 0; i < boxChanges; i++) {
            boxes[(first + i) % boxes.length].setMatrix(new Vector3(tick % 7 * 0.01, i * 0.001, 0), still);
        }
    }
}
)"},
};

// Milliseconds from clock_gettime; under WASI this is the monotonic clock, so the wasm build
// reports elapsed time rather than processor time.
double cpuMs() {
    timespec now{};
#if defined(__wasi__)
    clock_gettime(CLOCK_MONOTONIC, &now);
#else
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
#endif
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// Nearest rank on the sorted copy, index floor(share × n) clamped to the last element: with 200
// ticks, 0.5 picks index 100 and 0.9 picks index 180. The vector is never empty, because main runs
// at least 10 ticks.
double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velk;
    using namespace velk::script;
    // At least 10 ticks; the default is 200.
    const int ticks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    JavaRuntime runtime;
    GameObjectStore store(runtime);
    // The relay is built before the OSD scripts, since the script renderer takes the relay and the
    // OSD takes the script renderer. setTarget below closes that loop once the OSD exists.
    render::RenderChangeBatch scene;
    ui::RenderChangeRelay relay(scene);
    render::ScriptRender scriptRender(store, relay);
    ui::OsdLayer layer;
    ui::OsdImages images(runtime.environment());
    ui::OsdScripts osd(runtime, store, scriptRender, layer, images, scene);
    relay.setTarget(osd);
    layer.setViewSize(1920, 1080);
    // All three native sets must register; any failure exits with status 2, the same code used for
    // every setup error.
    if (!registerGameObjectNatives(runtime.natives(), runtime.environment(), store, runtime) ||
        !render::registerRenderNatives(runtime.natives(), runtime.environment(), store, scriptRender) ||
        !osd.registerNatives(runtime.natives())) {
        std::fprintf(stderr, "natives did not register\n");
        return 2;
    }
    for (const auto& [path, text] : kSources) {
        if (auto added = runtime.addSource(path, text); !added) {
            std::fprintf(stderr, "%s\n", added.error().message().c_str());
            return 2;
        }
    }
    // Bench has only static members, so its methods are invoked on the class value, not on an
    // instance.
    const JavaValue bench = JavaValue::classValue(intern("java.render.Bench"));
    if (auto built = runtime.invoke(bench, "build", {JavaValue::integer(kTexts), JavaValue::integer(kBoxes),
                                                    JavaValue::integer(kGroups)});
        !built) {
        std::fprintf(stderr, "%s\n", built.error().message().c_str());
        return 2;
    }
    // The first sync and take drain the records for all 2,000 built elements. Without this, the
    // first measured tick would also serialise the whole build.
    osd.sync();
    layer.takeChanges();
    if (layer.size() != std::size_t(kTexts + kBoxes)) {
        std::fprintf(stderr, "%zu elements, expected %d\n", layer.size(), kTexts + kBoxes);
        return 2;
    }

    std::vector<double> scripts, osdPart;
    std::size_t records = 0, bytes = 0;
    for (int tick = 1; tick <= ticks; ++tick) {
        // One clock reading before the scripts' change and one after it split each tick into the
        // scripts' part and the OSD's part.
        double start = cpuMs();
        if (auto changed = runtime.invoke(bench, "change", {JavaValue::integer(tick), JavaValue::integer(kChangedTexts),
                                                           JavaValue::integer(kMovedBoxes)});
            !changed) {
            std::fprintf(stderr, "%s\n", changed.error().message().c_str());
            return 2;
        }
        const double changedAt = cpuMs();
        osd.sync();
        // takeChanges hands over the records changed since the last take; writing them into one
        // JSON array gives the batch text whose size is summed.
        const std::vector<ui::OsdElementRecord> taken = layer.takeChanges();
        JsonWriter out;
        out.beginArray();
        for (const auto& record : taken) ui::writeOsdRecord(out, record);
        out.endArray();
        const double end = cpuMs();
        scripts.push_back(changedAt - start);
        osdPart.push_back(end - changedAt);
        records += taken.size();
        bytes += out.text().size();
        // Garbage collection runs after the end reading, so the strings and Vector3 objects each
        // tick leaves behind are collected outside both timed parts.
        runtime.collectGarbage();
    }
    // If sync yields fewer records per tick than the 160 changed texts, the changes did not reach
    // the layer, so the run fails with status 2 instead of reporting timings.
    const double perTick = double(records) / ticks;
    if (perTick < kChangedTexts) {
        std::fprintf(stderr, "only %.1f records per tick\n", perTick);
        return 2;
    }
    // Percentiles of the per-tick sum, not the sum of the two parts' percentiles, which could pair
    // a slow script tick with a different slow OSD tick.
    std::vector<double> whole(scripts.size());
    for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = scripts[i] + osdPart[i];
    std::printf("%d elements (%d texts, %d boxes in %d groups), %d texts and %d boxes changed per tick, %d ticks\n",
                kTexts + kBoxes, kTexts, kBoxes, kGroups, kChangedTexts, kMovedBoxes, ticks);
    std::printf("records per tick %.1f, JSON per tick %.0f bytes\n", perTick, double(bytes) / ticks);
    std::printf("per tick (ms)              median      p90\n");
    std::printf("scripts' changes         %8.3f %8.3f\n", percentile(scripts, 0.5), percentile(scripts, 0.9));
    std::printf("OSD sync + take + JSON   %8.3f %8.3f\n", percentile(osdPart, 0.5), percentile(osdPart, 0.9));
    std::printf("whole tick               %8.3f %8.3f\n", percentile(whole, 0.5), percentile(whole, 0.9));
    // Share of the sync period: a median whole tick of 5 ms prints 10.0 %.
    std::printf("whole tick / 50 ms period: %.1f %% (median)\n", 100 * percentile(whole, 0.5) / kPeriodMs);
    return 0;
}
