/*
 * Tests the decal buttons from the Osd's side: placement from params, pose and the instance's own
 * offset; which instances become buttons and which stay in the scene; the click reaching the Osd's
 * event_handler; and the rule that a preview is rebuilt only when its source changes. A fixture
 * builds a pack with one texture entry, a DecalOsd whose handler writes to its log, and a Group
 * owned by that Osd. Each test then makes game objects and render instances and inspects the
 * layer's element records, the scene's records and the reported errors.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/data/rpak_writer.h"
#include "engine/ui/osd_test_world.h"

namespace velk::ui {
namespace {

using java::JavaValue;
using script::testing::describe;

// An Osd whose event handler notes which decal was chosen.
constexpr std::string_view kDecalOsdSource = R"java(package java.render;
import java.util.resource.*;
public class DecalOsd extends Osd {
    public GameRef chosen;
    public DecalOsd() {}
    public void event_handler(GameRef decal, int type, String text) {
        if (decal == chosen) log = log + "chosen ";
        log = log + "event " + type + " " + text + ";";
    }
}
)java";

// One entry, 0x22 of catalogue type 7 (the type the environment map code also takes as a texture),
// whose sourcefile names an image that is also written to the files.
script::testing::TestFiles decalFiles() {
    RpakDraft draft;
    draft.entries = {{0, 0x22, 7, 0, "decal", std::nullopt, propertyPayload("sourcefile decals/star.png\n")}};
    return {{"decals.rpk", writeRpak(draft)}, {"decals/star.png", {0x89, 'P', 'N', 'G'}}};
}

// The mesh-extent callback is set before any button exists. Without it the buttons would get no
// extent and would be sized zero by zero.
struct OsdDecals : testing::OsdWorld {
    OsdDecals() : OsdWorld(decalFiles()) {
        add("render/DecalOsd.java", kDecalOsdSource);
        // Meshes 0x40 are 146.9 cm by 73.45 cm: one viewport half-width by a half-height's half.
        osd.setMeshExtent([](const std::string& pack, std::uint32_t id) -> std::optional<std::array<double, 2>> {
            // Only decals.rpk:0x40, the mesh every decalType names, has a size. 146.9 cm is 1.469
            // m, which is one viewport unit after the 1.469 position scale.
            if (pack == "decals.rpk" && id == 0x40) return std::array<double, 2>{146.9, 73.45};
            return std::nullopt;
        });
        screen = make("java.render.DecalOsd");
        set(screen, "cam", make("java.util.Vector"));
        group = make("java.render.Group", {screen});
    }

    JavaValue screen;
    JavaValue group;

    // A game object in `owner` with these params.
    JavaValue decalObject(const JavaValue& owner, std::string params) {
        JavaValue made = make("java.util.resource.GameRef");
        MUST(store.ensureNode(owner));
        // The owner gets a node just above, and the game object is then created beneath it with
        // the given params. The test fails if the creation reports an error.
        const auto created = store.createGameObject(made, owner, 0, std::move(params), "decal");
        EXPECT_TRUE(created) << (created ? "" : created.error().message());
        return made;
    }
    // A render type whose replacements name the texture `pack`:0x22.
    JavaValue decalType(std::string pack) {
        JavaValue type = make("java.util.resource.RenderRef");
        script::ObjectNode* typeNode = MUST(store.ensureNode(type));
        typeNode->resourcePack = "decals.rpk";
        typeNode->resourceId = 0x40;
        typeNode->typeId = 0x40;
        // Replacement 0x01 has no pack entry, so the decal code skips it and takes 0x02, which
        // gives pack:0x22 as the preview texture.
        typeNode->replacements.replacements = {{0x01, 0x33}, {0x02, 0x22}};
        typeNode->replacements.replacementPacks[0x02] = std::move(pack);
        return type;
    }
    JavaValue button(const JavaValue& decal, float x, float y, std::string pack = "decals.rpk",
                     std::string alias = "decal button") {
        JavaValue made = make("java.util.resource.RenderRef");
        // The alias decides whether the instance becomes a decal button. Any other alias sends it
        // on to the scene.
        EXPECT_EQ(describe(call(made, "create", {decal, decalType(std::move(pack)), text(std::move(alias))})), "void");
        EXPECT_EQ(describe(call(made, "setMatrix", {vector(x, y, 0), ypr()})), "void");
        return made;
    }
    std::optional<OsdElementId> elementOf(const JavaValue& instance) {
        return osd.decalElement(store.nodeOf(instance)->id);
    }
    // A log that was never written reads as null and is returned as empty.
    std::string log() { return get(screen, "log").isNull() ? "" : std::string(get(screen, "log").text()); }
};

TEST_F(OsdDecals, PlacementTable) {
    struct Case {
        const char* name;
        std::string params;
        std::optional<script::geometry::Vec3> pose;  // the game object's pose, when set
        float x, y;                                  // the instance's own position
        float centreX, centreY;                      // percent of the stage
    };
    // Traced for case two: the params give a base of (0.7345, 0.7345, 0), and "extra" is ignored
    // because only three numbers are read. The own y of -1.469 makes y -0.7345. The OSD y is then
    // -(-0.7345)/1.469 = 0.5, so the centre sits at 75 percent down the stage.
    const Case cases[] = {
        {"params with blanks", "0.7345 0 0", std::nullopt, 0, 0, 75, 50},
        {"params with commas plus own offset", "0.7345,0.7345,0 extra", std::nullopt, 0, -1.469f, 75, 75},
        {"no params", "", std::nullopt, -0.7345f, 0.7345f, 25, 25},
        {"a set pose wins over params", "9 9 9", script::geometry::Vec3{-0.7345, 0, 0}, 0, 0, 25, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JavaValue decal = decalObject(group, c.params);
        // A nonzero poseRevision makes the pose's position the base and ignores the params. That
        // is why "9 9 9" gives way to x = -0.7345 and the centre lands at 25 percent.
        if (c.pose) {
            script::GameObjectState& state = *store.nodeOf(decal)->gameObject;
            state.position = *c.pose;
            state.poseRevision = store.nextPoseRevision();
        }
        const JavaValue instance = button(decal, c.x, c.y);
        ASSERT_TRUE(elementOf(instance));
        const OsdElementRecord shown = element(*elementOf(instance));
        EXPECT_EQ(shown.kind, OsdKind::Decal);
        EXPECT_EQ(shown.label, "Select decal");
        EXPECT_NEAR(shown.left + shown.width / 2, c.centreX, 1e-3);
        EXPECT_NEAR(shown.top + shown.height / 2, c.centreY, 1e-3);
        // 1.469 m wide and 0.7345 m high in a viewport of aspect 1, width and height 1.
        EXPECT_NEAR(shown.width, 50, 1e-3);
        EXPECT_NEAR(shown.height, 25, 1e-3);
        EXPECT_EQ(shown.z, 11);  // depth 1 in the default viewport
        // The preview image comes from the render type's replacement pack:0x22, not from the mesh.
        EXPECT_EQ(shown.image, images.imageFor("decals.rpk", 0x22));
        EXPECT_TRUE(shown.visible);
    }
    // The test expects no instance with the decal alias ever to reach the scene.
    for (const auto& seen : scene.records) EXPECT_NE(seen.alias, "decal button");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(OsdDecals, WhichInstancesBecomeDecalButtons) {
    // The legacy texture pack shows no picture; the button stays.
    const JavaValue legacy = button(decalObject(group, "0 0 0"), 0, 0, "__runtime/legacy-textures.rpk");
    ASSERT_TRUE(elementOf(legacy));
    EXPECT_EQ(element(*elementOf(legacy)).image, 0u);
    EXPECT_EQ(element(*elementOf(legacy)).imageState, OsdImageState::Missing);

    // Straight under a group (no game object between), under a game object
    // outside any group, or with another alias: the scene's.
    const JavaValue direct = button(group, 0, 0);
    const JavaValue outside = button(decalObject(make("java.util.resource.GameRef"), "0 0 0"), 0, 0);
    const JavaValue other = button(decalObject(group, "0 0 0"), 0, 0, "decals.rpk", "Decal");
    EXPECT_FALSE(elementOf(direct));
    EXPECT_FALSE(elementOf(outside));
    EXPECT_FALSE(elementOf(other));
    std::set<std::uint32_t> sceneDecals;
    for (const auto& seen : scene.records) {
        if (seen.alias == "decal button") sceneDecals.insert(seen.nodeId);
    }
    // Only direct and outside reach the scene with the decal alias, while other reaches it under
    // its own alias.
    EXPECT_EQ(sceneDecals, (std::set<std::uint32_t>{store.nodeOf(direct)->id, store.nodeOf(outside)->id}));
    EXPECT_EQ(scene.records.back().alias, "Decal");
}

TEST_F(OsdDecals, ClickingSelectsTheDecalThroughTheOsdsEventHandler) {
    const JavaValue decal = decalObject(group, "0 0 0");
    set(screen, "chosen", decal);
    const JavaValue instance = button(decal, 0, 0);
    // The click calls event_handler(decal handle, 0, "5"). Because the decal is the Osd's chosen,
    // the handler writes "chosen " first.
    osd.pointer(*elementOf(instance), OsdPointerKind::Click);
    EXPECT_EQ(log(), "chosen event 0 5;");

    // Out of sight after the sync: no click.
    set(group, "active", integer(0));
    // Visibility follows the group's rule only at the sync. A click on a hidden element is taken
    // but calls nothing, so the log stays the same.
    osd.sync();
    EXPECT_FALSE(element(*elementOf(instance)).visible);
    osd.pointer(*elementOf(instance), OsdPointerKind::Click);
    EXPECT_EQ(log(), "chosen event 0 5;");
    EXPECT_TRUE(errors.empty()) << errors.front();

    // An Osd without the handler: the failure is the decal button's.
    const JavaValue plain = makeOsd();
    const JavaValue plainGroup = make("java.render.Group", {plain});
    // This Osd has no event_handler. The failed call is reported through the decal button's error
    // report with the "Decal button: " prefix.
    const JavaValue lone = button(decalObject(plainGroup, "0 0 0"), 0, 0);
    osd.pointer(*elementOf(lone), OsdPointerKind::Click);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Decal button: ", 0), 0u) << errors[0];
}

TEST_F(OsdDecals, RebuiltOnlyWhenItsSourceChangesAndGoneWithItsInstance) {
    const JavaValue decal = decalObject(group, "0 0 0");
    const JavaValue instance = button(decal, 0, 0);
    const OsdElementId id = *elementOf(instance);
    // Changes made while the button was built are cleared so that only the later ones are counted.
    layer.takeChanges();
    // The same pose again: nothing for the page.
    ASSERT_EQ(describe(call(instance, "setMatrix", {vector(0, 0, 0), ypr()})), "void");
    // An equal source (texture, mesh, position, viewport values and extent) only refreshes the
    // rule visibility, and the test expects that to give no change.
    EXPECT_TRUE(layer.takeChanges().empty());
    // A new position, or new viewport values: the one element moves.
    ASSERT_EQ(describe(call(instance, "setMatrix", {vector(0.7345f, 0, 0), ypr()})), "void");
    auto changes = layer.takeChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, id);
    EXPECT_NEAR(changes[0].left + changes[0].width / 2, 75, 1e-3);
    set(screen, "vpHeight", number(2));
    // vpHeight 2 halves the height: 0.7345 m / (1.469 × 2) = 0.25 of the viewport height, which is
    // 12.5 percent of the stage. The element id stays the same because a known decal is moved, not
    // created again.
    ASSERT_EQ(describe(call(instance, "setMatrix", {vector(0.7345f, 0, 0), ypr()})), "void");
    changes = layer.takeChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NEAR(changes[0].height, 12.5, 1e-3);
    EXPECT_EQ(elementOf(instance), id);

    // The instance leaving the scene takes its element along.
    script::render::RenderInstanceRecord gone;
    gone.nodeId = store.nodeOf(instance)->id;
    // A removed record erases both lookup maps and removes the element from the layer.
    gone.removed = true;
    relay.renderChanged(gone);
    EXPECT_FALSE(elementOf(instance));
    EXPECT_FALSE(layer.has(id));
}

}  // namespace
}  // namespace velk::ui
