/*
 * Tests the GfxEngine natives and OSD rectangles against a test world built from a small pack and
 * game files. Video tests check which paths openVideo accepts, that one video element replaces the
 * previous one, and that the page's end report closes it. The environment map test records each
 * listener call and checks cleared, loaded and error results. The rectangle fixture builds render
 * types whose replacements give an image and a mesh-scaled clone, then checks placement modes,
 * depth, the pointer's z and visibility after a sync.
 */
#include <gtest/gtest.h>

#include "engine/data/rpak_writer.h"
#include "engine/ui/osd_test_world.h"

namespace velk::ui {
namespace {

using java::JavaValue;
using script::testing::describe;

// Java sources compiled into the world: GfxEngine declares the natives under test, RectEntry pairs
// a rectangle instance with its position mode, and MouseCursor is a ResourceRef subclass used as a
// pointer's parent.
constexpr std::string_view kGfxSources[][2] = {
    {"render/GfxEngine.java", R"java(package java.render;
import java.util.resource.*;
public class GfxEngine {
    public static native int openVideo(String path, int loop, int flags);
    public static native void closeVideo();
    public static native int isPlayingVideo();
    public static native String displayModeName(int mode);
    public static native void setGlobalEnvmap(ResourceRef texture);
}
)java"},
    {"render/RectEntry.java", R"java(package java.render;
import java.util.resource.*;
public class RectEntry {
    public RenderRef ins;
    public int rev_pos;
    public RectEntry(RenderRef r, int reversed) { ins = r; rev_pos = reversed; }
}
)java"},
    {"io/MouseCursor.java", R"java(package java.io;
import java.util.resource.*;
public class MouseCursor extends ResourceRef {
    public MouseCursor() {}
}
)java"},
};

script::testing::TestFiles gameFiles() {
    RpakDraft draft;
    // 0x22 is a texture with a sourcefile, 0x23 has type 14 (not a texture), and 0x24 is a texture
    // whose properties lack a sourcefile. Each one drives a different setGlobalEnvmap outcome.
    draft.entries = {{0, 0x22, 7, 0, "start", std::nullopt, propertyPayload("sourcefile frontend/start.png\n")},
                     {0, 0x23, 14, 0, "mesh", std::nullopt, propertyPayload("sourcefile x.scx\n")},
                     {0, 0x24, 7, 0, "blank", std::nullopt, propertyPayload("name blank\n")}};
    return {{"frontend.rpk", writeRpak(draft)},
            {"frontend/start.png", {0x89, 'P', 'N', 'G'}},
            {"video/menu loop.webm", {1}},
            {"video/intro.bik", {1}}};
}

struct OsdGfx : testing::OsdWorld {
    OsdGfx() : OsdWorld(gameFiles()) {
        for (const auto& [path, text] : kGfxSources) add(std::string(path), text);
    }
    JavaValue gfx() { return JavaValue::classValue(java::intern("java.render.GfxEngine")); }
    std::string open(std::string path, int loop = 0) {
        return describe(call(gfx(), "openVideo", {text(std::move(path)), integer(loop), integer(0)}));
    }
};

// openVideo returns "0" on success and "1" on failure.
TEST_F(OsdGfx, BackgroundVideoPlaysOnlyGameVideosOfThePlayableKinds) {
    const struct {
        std::string path;
        std::string result;
    } cases[] = {
        {"video/intro.bik", "1"},      // not a kind the page plays
        {"video/absent.webm", "1"},    // not in the game folder
        {"../video/menu loop.webm", "1"},  // leaves the game folder
        {"", "1"},
        {"Video\\Menu Loop.WEBM", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(open(c.path), c.result);
    }
    ASSERT_TRUE(osd.videoElement());
    const OsdElementRecord video = element(*osd.videoElement());
    EXPECT_EQ(video.kind, OsdKind::Video);
    // The accepted path keeps its given spelling, with the backslash turned into a slash and the
    // string percent-encoded into the page's video query.
    EXPECT_EQ(video.src, "/api/game/video?path=Video%2FMenu%20Loop.WEBM");
    EXPECT_FALSE(video.loop);
    EXPECT_EQ((std::array{video.left, video.top, video.width, video.height}), (std::array<float, 4>{0, 0, 100, 100}));
    EXPECT_EQ(describe(call(gfx(), "isPlayingVideo")), "1");

    // Opening closes the one before; a failed open leaves none.
    const OsdElementId first = *osd.videoElement();
    // The loop argument 1 shows up as the element's loop flag.
    EXPECT_EQ(open("video/menu loop.webm", 1), "0");
    EXPECT_FALSE(layer.has(first));
    EXPECT_TRUE(element(*osd.videoElement()).loop);
    // A failed open has already closed the video before it, so isPlayingVideo reports 0.
    EXPECT_EQ(open("video/intro.bik"), "1");
    EXPECT_EQ(describe(call(gfx(), "isPlayingVideo")), "0");

    // The page tells when it ended.
    EXPECT_EQ(open("video/menu loop.webm"), "0");
    const OsdElementId playing = *osd.videoElement();
    // An end report for any other element id is ignored.
    osd.videoEnded(playing + 100, true);  // another element: nothing
    EXPECT_TRUE(layer.has(playing));
    osd.videoEnded(playing, false);
    EXPECT_FALSE(layer.has(playing));
    EXPECT_EQ(describe(call(gfx(), "isPlayingVideo")), "0");
    EXPECT_EQ(describe(call(gfx(), "displayModeName", {integer(0)})), "1600 900 32 1");
}

TEST_F(OsdGfx, EnvironmentMapTakesATexturesBytesOrSaysWhyNot) {
    std::vector<std::string> seen;
    osd.onEnvironmentMap([&](std::optional<EnvironmentMap> map) {
        seen.push_back(map ? map->path + " " + std::to_string(map->bytes->size()) : "cleared");
    });
    // callAsync lets the waiting native finish before the result is described.
    const auto envmap = [&](JavaValue texture) { return describe(callAsync(gfx(), "setGlobalEnvmap", {texture})); };
    const auto resource = [&](std::string pack, std::uint32_t id) {
        JavaValue handle = make("java.util.resource.ResourceRef");
        script::ObjectNode* node = MUST(store.ensureNode(handle));
        node->resourcePack = std::move(pack);
        // The type id and the resource id are both set to id, so id 0 makes the handle count as
        // clearing.
        node->typeId = static_cast<std::int32_t>(id);
        node->resourceId = id;
        return handle;
    };
    EXPECT_EQ(envmap(resource("frontend.rpk", 0x22)), "void");
    EXPECT_EQ(envmap(JavaValue::null(java::intern("ResourceRef"))), "void");
    EXPECT_EQ(envmap(resource("frontend.rpk", 0)), "void");  // no id: cleared too
    EXPECT_EQ(seen, (std::vector<std::string>{"frontend/start.png 4", "cleared", "cleared"}));
    EXPECT_EQ(envmap(resource("frontend.rpk", 0x23)), "error: GfxEngine.setGlobalEnvmap expected a texture, got type 14");
    EXPECT_EQ(envmap(resource("frontend.rpk", 0x24)), "error: GfxEngine.setGlobalEnvmap texture has no sourcefile");
    EXPECT_EQ(envmap(resource("", 0x24)), "error: GfxEngine.setGlobalEnvmap has no texture pack");
    EXPECT_EQ(envmap(make("java.util.resource.ResourceRef")), "error: GfxEngine.setGlobalEnvmap has no resource handle");
    // None of the four failures reached the listener, so only the three earlier calls are
    // recorded.
    EXPECT_EQ(seen.size(), 3u);
}

struct OsdRectangles : OsdGfx {
    JavaValue screen = makeOsd();
    JavaValue group = make("java.render.Group", {screen});

    // A render type whose replacements give the image frontend.rpk:0x22 and
    // a clone with the mesh scale.
    JavaValue rectangleType(script::geometry::Vec3 scale) {
        JavaValue clone = make("java.util.resource.ResourceRef");
        script::ObjectNode* cloneNode = MUST(store.ensureNode(clone));
        cloneNode->resourceId = store.nextCloneId();
        cloneNode->meshScale = scale;
        store.registerClone(*cloneNode);
        keep.push_back(clone);
        JavaValue type = make("java.util.resource.RenderRef");
        script::ObjectNode* typeNode = MUST(store.ensureNode(type));
        typeNode->resourcePack = "frontend.rpk";
        typeNode->resourceId = 0x30;
        typeNode->typeId = 0x30;
        typeNode->replacements.replacements = {{0x01, cloneNode->resourceId}, {0x02, 0x22}};
        typeNode->replacements.replacementPacks[0x02] = "frontend.rpk";
        return type;
    }
    // Without a scale argument the clone is 1.47 by 1.47 by 1.
    JavaValue rectangle(const JavaValue& parent, float x, float y, float z, script::geometry::Vec3 scale = {1.47, 1.47, 1}) {
        JavaValue made = make("java.util.resource.RenderRef");
        EXPECT_EQ(describe(call(made, "create", {parent, rectangleType(scale), text("Rectangle")})), "void");
        EXPECT_EQ(describe(call(made, "setMatrix", {vector(x, y, z), ypr()})), "void");
        return made;
    }
    OsdElementRecord record(const JavaValue& instance) {
        return element(*osd.rectangleElement(store.nodeOf(instance)->id));
    }
    std::vector<JavaValue> keep;
};

TEST_F(OsdRectangles, RectanglesLeaveTheSceneAndTakeTheirImageAndPositionMode) {
    set(group, "active", integer(1));
    const JavaValue styled = rectangle(group, 1.469f, 0, 0.002f);
    const OsdElementRecord style = record(styled);
    EXPECT_EQ(style.kind, OsdKind::Rect);
    EXPECT_EQ(style.image, images.imageFor("frontend.rpk", 0x22));
    EXPECT_EQ(style.imageState, OsdImageState::Ready);
    // Style mode: the stage's own size, 1.47 / (1.47 x 16/9) wide and 1 high, centred at (1, 0).
    EXPECT_FLOAT_EQ(style.width, 28.125f);
    EXPECT_FLOAT_EQ(style.height, 50);
    // Centre x 1 sits at the stage's right edge, 100 percent. Half the width, 14.0625, is
    // subtracted to give 85.9375.
    EXPECT_FLOAT_EQ(style.left, (2 - 0.28125f) * 50);
    EXPECT_EQ(style.z, 12);  // floor(0.002 x 1000) + 10
    EXPECT_TRUE(style.visible);
    for (const auto& seen : scene.records) EXPECT_NE(seen.alias, "Rectangle");

    // Listed in the Osd's rectangles: normal mode sizes through the viewport; normalized mode takes x as it is.
    const JavaValue normal = rectangle(group, 0, 0, 0);
    const JavaValue normalized = rectangle(group, 0.5f, 0, 3.7f);
    const JavaValue list = get(screen, "rectangles");
    // rev_pos 0 and 1 pick normal and normalized mode. setMatrix is called again below so that
    // each instance is placed with its entry in the list.
    ASSERT_EQ(describe(call(list, "addElement", {make("java.render.RectEntry", {normal, integer(0)})})), "void");
    ASSERT_EQ(describe(call(list, "addElement", {make("java.render.RectEntry", {normalized, integer(1)})})), "void");
    ASSERT_EQ(describe(call(normal, "setMatrix", {vector(0, 0, 0), ypr()})), "void");
    ASSERT_EQ(describe(call(normalized, "setMatrix", {vector(0.5f, 0, 3.7f), ypr()})), "void");
    EXPECT_FLOAT_EQ(record(normal).width, 50);
    EXPECT_FLOAT_EQ(record(normalized).left + record(normalized).width / 2, 75);  // centred at x = 0.5
    EXPECT_EQ(record(normalized).z, 13);  // floor(3.7) + 10

    // The mouse pointer stands in front of everything.
    const JavaValue cursor = make("java.io.MouseCursor");
    MUST(store.ensureNode(cursor));
    // A rectangle under a MouseCursor gets this large z, which puts it above every other element
    // in the test, and it keeps its visibility when its group hides.
    const JavaValue pointer = rectangle(cursor, 0, 0, 0);
    EXPECT_EQ(record(pointer).z, 127000010);
    EXPECT_TRUE(record(pointer).visible);

    // A group out of sight hides its rectangles at the next sync; the pointer stays.
    set(group, "active", integer(0));
    osd.sync();
    EXPECT_FALSE(record(styled).visible);
    EXPECT_TRUE(record(pointer).visible);

    // Any other instance goes on to the scene.
    const std::size_t before = scene.records.size();
    JavaValue lamp = make("java.util.resource.RenderRef");
    // The alias "lamp" is not a rectangle's, so the instance's record reaches the scene.
    ASSERT_EQ(describe(call(lamp, "create", {group, rectangleType({1, 1, 1}), text("lamp")})), "void");
    EXPECT_GT(scene.records.size(), before);
    EXPECT_EQ(scene.records.back().alias, "lamp");
}

}  // namespace
}  // namespace velk::ui
