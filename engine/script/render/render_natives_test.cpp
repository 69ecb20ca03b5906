#include "engine/script/render/render_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include "engine/data/rpak_writer.h"
#include "engine/script/java_runtime.h"

namespace velk::script {
namespace {

using java::intern;
using render::RenderInstanceRecord;

// The class names are written out as text rather than taken from the render header, so a renamed
// class fails these tests instead of passing silently.
constexpr std::string_view kRenderRef = "java.util.resource.RenderRef";
constexpr std::string_view kCamera = "java.render.Camera";
constexpr std::string_view kViewport = "java.render.Viewport";
constexpr std::string_view kAnimation = "java.util.resource.Animation";
constexpr std::string_view kPhysicsRef = "java.util.resource.PhysicsRef";
// GameRef handles stand for game objects and are created through the store, never through a render
// native.
constexpr std::string_view kGameRef = "java.util.resource.GameRef";

// Keeps every record in arrival order with no merging, unlike a RenderChangeBatch; tests that want
// the latest state per node must reduce the list themselves.
class RecordingSink final : public render::RenderChangeSink {
public:
    std::vector<RenderInstanceRecord> records;
    void renderChanged(const RenderInstanceRecord& record) override { records.push_back(record); }
    // Only valid after at least one change has been recorded: back() on an empty vector is
    // undefined behaviour.
    const RenderInstanceRecord& last() const { return records.back(); }
};

// Mirrors the collision world as a map keyed by the box key, counting replacements apart so a test
// can tell a move from an add.
class RecordingCollision final : public render::MapCollision {
public:
    std::map<std::uint32_t, render::CollisionBox> boxes;
    int replaced = 0;
    // operator[] overwrites, so a second add under the same key replaces the box without counting
    // as a replacement.
    void addBox(std::uint32_t key, const render::CollisionBox& box) override { boxes[key] = box; }
    void replaceBox(std::uint32_t key, const render::CollisionBox& box) override {
        boxes[key] = box;
        ++replaced;
    }
    void removeBox(std::uint32_t key) override { boxes.erase(key); }
};

class RecordingFlares final : public render::FlareSink {
public:
    std::vector<render::SunFlare> flares;
    // Accepts and records every flare and never fails, so any setFlare error seen in these tests
    // comes from the natives.
    Result<void> showFlare(const render::SunFlare& flare) override {
        flares.push_back(flare);
        return {};
    }
};

// Flattens a call's outcome into one comparable string: the error message after "error: ", null,
// void for a void-typed value, or the value's text.
std::string describe(const Result<JavaValue>& result) {
    if (!result) return "error: " + result.error().message();
    if (result->kind() == java::PayloadKind::Null) return "null";
    if (result->type() == java::intern("void")) return "void";
    return java::concatText(*result);
}

// Member order matters: the store is built from the runtime and the render state from the store
// and sink, so each is declared after what it uses.
struct RenderNatives : ::testing::Test {
    JavaRuntime runtime;
    GameObjectStore store{runtime};
    RecordingSink sink;
    render::ScriptRender render{store, sink};
    NativeRegistry natives;
    // Handle arguments stand for their declared classes as the class runtime's scores would allow.
    NativeScorer anyArgument = [](Symbol, const JavaValue&) -> std::optional<int> { return 0; };

    // Uses the overload that takes an existing ScriptRender, so the fixture owns the state and
    // tests can query it directly through instanceCount, box or bindCollision.
    RenderNatives() { MUST(render::registerRenderNatives(natives, runtime.environment(), store, render)); }

    // A bare handle with no node yet; the natives or the store helpers give it one when they need
    // it.
    static JavaValue handle(std::string_view className) {
        return JavaValue::object(new java::JavaObject(intern(className)));
    }
    // A null typed as ResourceRef, the form a script's null resource argument takes.
    static JavaValue nullRef() { return JavaValue::null(intern("ResourceRef")); }
    static JavaValue floats(std::string_view className, std::initializer_list<std::pair<const char*, float>> fields) {
        auto* object = new java::JavaObject(intern(className));
        JavaValue value = JavaValue::object(object);
        for (const auto& [name, number] : fields) object->insert(intern(name), JavaValue::floating(number));
        return value;
    }
    static JavaValue vector(float x, float y, float z) {
        return floats("java.lang.Vector3", {{"x", x}, {"y", y}, {"z", z}});
    }
    static JavaValue ypr(float y, float p, float r) { return floats("java.lang.Ypr", {{"y", y}, {"p", p}, {"r", r}}); }

    // A resource handle for (pack, id), as the store's ResourceRef.set makes one.
    JavaValue resource(std::string pack, std::uint32_t id) {
        // The node is made through the store first, then given its pack and ids by hand.
        JavaValue value = handle(kRenderRef);
        ObjectNode* node = MUST(store.ensureNode(value));
        node->resourcePack = std::move(pack);
        // typeId and resourceId both take the id, so an instance created from this resource
        // reports it through getTypeID (16 for 0x10).
        node->typeId = static_cast<std::int32_t>(id);
        node->resourceId = id;
        return value;
    }
    // A game object with a pose.
    JavaValue gameObject(geometry::Vec3 position = {}, geometry::Angles orientation = {}) {
        JavaValue value = handle(kGameRef);
        // Created with a null parent, so every helper game object starts at the root; its pose is
        // then written straight into the game object.
        ObjectNode* node = MUST(store.createGameObject(value, JavaValue::null(intern("GameRef")), 0, {}, {}));
        node->gameObject->position = position;
        node->gameObject->orientation = orientation;
        return value;
    }

    Result<JavaValue> call(const JavaValue& receiver, std::string_view className, std::string_view method,
                           std::vector<JavaValue> arguments, bool asynchronous = false) {
        // The flag passed as asynchronous comes from the caller; renderRef sets it only for
        // setFlare.
        java::JavaContext context{runtime.machine(), 0, asynchronous};
        std::optional<HostResult> result =
            natives.invoke(context, intern(className), intern(method), receiver, arguments, &anyArgument);
        // invoke answers nothing when no native matches the class and method, reported as no
        // native so a misspelt method fails visibly.
        if (!result) return fail("no native");
        switch (result->kind()) {
            case HostResult::Kind::Value: return std::move(result->payload());
            case HostResult::Kind::Error: return std::unexpected(std::move(result->failure()));
            // Any other kind is a call that would suspend; it is reported as waits rather than
            // awaited.
            default: return fail("waits");
        }
    }
    Result<JavaValue> renderRef(const JavaValue& receiver, std::string_view method, std::vector<JavaValue> arguments) {
        return call(receiver, kRenderRef, method, std::move(arguments), method == "setFlare");
    }
    // A render instance of (pack, id) under `parent`.
    JavaValue instance(const JavaValue& parent, std::uint32_t id = 0x10, std::string alias = "car") {
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function returning a
        // value; a failed create still hands back the handle and later checks fail on it.
        JavaValue made = handle(kRenderRef);
        EXPECT_EQ(describe(renderRef(made, "create", {parent, resource("cars.rpk", id), JavaValue::text(alias)})),
                  "void");
        return made;
    }
    // 0 stands for a value with no node.
    NodeId nodeId(const JavaValue& value) {
        const ObjectNode* node = store.nodeOf(value);
        return node ? node->id : 0;
    }
};

// Each case names the message a native gives for a receiver or argument it cannot use; the last
// two show natives that still answer on a bare handle, lineAdd with void and getTypeID with 0.
TEST_F(RenderNatives, RenderRefFailuresCarryTheirMessages) {
    const JavaValue bare = handle(kRenderRef);
    const JavaValue placed = instance(gameObject());
    // An empty pack name gets past the resource check and fails later in texture resolution with
    // texture has no pack.
    const JavaValue flareTexture = resource("", 0x20);
    const struct {
        const char* method;
        JavaValue receiver;
        std::vector<JavaValue> arguments;
        std::string expected;
    } cases[] = {
        {"setMatrix", bare, {vector(1, 2, 3), ypr(0, 0, 0)}, "error: RenderRef.setMatrix has no render instance"},
        {"setColor", bare, {JavaValue::integer(0xFF)}, "error: RenderRef.setColor has no render instance"},
        {"setLight", bare, {JavaValue::integer(1), JavaValue::integer(2), JavaValue::integer(3)},
         "error: RenderRef.setLight has no resource"},
        {"lineCreate", bare, {nullRef(), nullRef()}, "error: RenderRef.lineCreate has no resource or parent"},
        {"lineCreate", placed, {handle(kGameRef), nullRef()}, "error: RenderRef.lineCreate has no resource or parent"},
        {"create", placed, {nullRef(), nullRef(), JavaValue::text("again")},
         "error: RenderRef instance already exists: java.util.resource.RenderRef"},
        {"setFlare", bare,
         {flareTexture, JavaValue::integer(0), JavaValue::floating(1), JavaValue::floating(2), JavaValue::integer(3),
          JavaValue::integer(4)},
         "error: RenderRef.setFlare has no resource"},
        {"setFlare", placed,
         {handle(kRenderRef), JavaValue::integer(0), JavaValue::floating(1), JavaValue::floating(2),
          JavaValue::integer(3), JavaValue::integer(4)},
         "error: RenderRef.setFlare has no texture resource"},
        {"setFlare", placed,
         {flareTexture, JavaValue::integer(0), JavaValue::floating(1), JavaValue::floating(2), JavaValue::integer(3),
          JavaValue::integer(4)},
         "error: RenderRef.setFlare resolve texture resource: RenderRef.setFlare texture has no pack"},
        {"lineAdd", bare, {vector(0, 0, 0), vector(1, 1, 1), JavaValue::integer(0), JavaValue::floating(1)}, "void"},
        {"getTypeID", bare, {}, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(renderRef(c.receiver, c.method, c.arguments)), c.expected) << c.method;
    }
}

// create gives the handle a node typed as a render instance, parents it under the given node and
// announces one record for it.
TEST_F(RenderNatives, CreateMakesAnAnnouncedInstanceOfTheTypeUnderItsParent) {
    const JavaValue world = gameObject();
    const JavaValue car = instance(world, 0x10, "car");
    ObjectNode* node = store.nodeOf(car);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->resourceType, resource_type::kRenderInstance);
    // The node's resource id comes from the game-object range, apart from the mesh id 0x10 that
    // getTypeID reports as 16.
    EXPECT_GE(node->resourceId, resource_range::kGameObjects);
    EXPECT_EQ(node->parent, nodeId(world));
    EXPECT_EQ(describe(renderRef(car, "getTypeID", {})), "16");

    const RenderInstanceRecord& created = sink.last();
    EXPECT_EQ(created.nodeId, node->id);
    // The node's parent is the game object, but the record's parent names only render instances,
    // so it stays 0 here.
    EXPECT_EQ(created.parentNodeId, 0u) << "a game object is no render instance";
    EXPECT_EQ(created.alias, "car");
    EXPECT_EQ(created.meshPack, "cars.rpk");
    EXPECT_EQ(created.meshResourceId, 0x10u);

    // A child instance names its nearest render instance above as parent; no alias gives the default.
    const JavaValue wheel = handle(kRenderRef);
    // The car handle itself is the parent argument; a null alias falls back to _renderinst.
    ASSERT_EQ(describe(renderRef(wheel, "create", {car, resource("cars.rpk", 0x11), JavaValue::null(intern("String"))})),
              "void");
    EXPECT_EQ(sink.last().parentNodeId, node->id);
    EXPECT_EQ(sink.last().alias, "_renderinst");

    // Position and orientation reach the record unchanged, orientation in yaw, pitch, roll order.
    ASSERT_EQ(describe(renderRef(car, "setMatrix", {vector(1, 2, 3), ypr(0.5f, 0, -1)})), "void");
    EXPECT_EQ(sink.last().position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(sink.last().orientation, (std::array<float, 3>{0.5f, 0, -1}));

    // Null arguments read as zero.
    ASSERT_EQ(describe(renderRef(car, "setMatrix", {JavaValue::null(intern("Vector3")), JavaValue::null(intern("Ypr"))})),
              "void");
    EXPECT_EQ(sink.last().position, (std::array<float, 3>{0, 0, 0}));

    // setType changes the mesh; null clears it.
    ASSERT_EQ(describe(renderRef(car, "setType", {resource("other.rpk", 0x22)})), "void");
    EXPECT_EQ(sink.last().meshPack, "other.rpk");
    EXPECT_EQ(describe(renderRef(car, "getTypeID", {})), "34");
    ASSERT_EQ(describe(renderRef(car, "setType", {nullRef()})), "void");
    // After a null setType the record has no mesh and getTypeID falls back to 0.
    EXPECT_FALSE(sink.last().hasMesh());
    EXPECT_EQ(describe(renderRef(car, "getTypeID", {})), "0");
}

TEST_F(RenderNatives, MovingAGameObjectOrScalingAMeshAnnouncesTheInstancesItChanges) {
    // The car sits under a game object, so its own record has no render parent.
    const JavaValue car = instance(gameObject(), 0x10, "car");
    // A game object carrying a wheel instance hangs below nothing at first.
    const JavaValue carrier = gameObject();
    const JavaValue wheel = instance(carrier, 0x11, "wheel");
    EXPECT_EQ(sink.last().parentNodeId, 0u);

    // The carrier moves under the car (the scripts' GameRef.setParent): the
    // wheel now hangs below the car in the scene.
    sink.records.clear();
    // setParent is the store's, not a native, yet the sink hears of it: the wheel's nearest render
    // instance above changed from none to the car.
    ASSERT_TRUE(store.setParent(*store.nodeOf(carrier), store.nodeOf(car)).has_value());
    ASSERT_FALSE(sink.records.empty());
    EXPECT_EQ(sink.last().nodeId, nodeId(wheel));
    EXPECT_EQ(sink.last().parentNodeId, nodeId(car));

    // And back to the root.
    ASSERT_TRUE(store.setParent(*store.nodeOf(carrier), nullptr).has_value());
    EXPECT_EQ(sink.last().nodeId, nodeId(wheel));
    EXPECT_EQ(sink.last().parentNodeId, 0u);

    // A changed mesh scale shows at once.
    ObjectNode* node = store.nodeOf(car);
    node->meshScale = {2, 1, 1};
    // Records are cleared after the direct write, so the announcement checked below can only come
    // from touchVisual.
    sink.records.clear();
    store.touchVisual(*node);
    ASSERT_FALSE(sink.records.empty());
    EXPECT_EQ(sink.last().nodeId, nodeId(car));
    EXPECT_EQ(sink.last().meshScale, (std::array<float, 3>{2, 1, 1}));
}

TEST_F(RenderNatives, CreateWithATypeButNoParentLeavesNoInstance) {
    const JavaValue orphan = handle(kRenderRef);
    const std::size_t announced = sink.records.size();
    // A type with a null parent still answers void, but nothing is announced and no instance is
    // left, so setMatrix then fails as on a bare handle.
    EXPECT_EQ(describe(renderRef(orphan, "create", {nullRef(), resource("cars.rpk", 1), JavaValue::text("x")})), "void");
    EXPECT_EQ(sink.records.size(), announced);
    EXPECT_EQ(describe(renderRef(orphan, "setMatrix", {vector(0, 0, 0), ypr(0, 0, 0)})),
              "error: RenderRef.setMatrix has no render instance");

    // Without a type, a null parent makes a root instance.
    const JavaValue root = handle(kRenderRef);
    // With neither type nor parent the call makes a root instance without a mesh.
    EXPECT_EQ(describe(renderRef(root, "create", {nullRef(), nullRef(), JavaValue::text("root")})), "void");
    EXPECT_EQ(sink.last().parentNodeId, 0u);
    EXPECT_FALSE(sink.last().hasMesh());
}

// A colour whose top byte is zero gets 0xFF in that byte; any other top byte passes unchanged,
// 0x80 included, and -1 as an int stays 0xFFFFFFFF.
TEST_F(RenderNatives, ColoursWithoutAlphaAreStoredOpaque) {
    const JavaValue car = instance(gameObject());
    const struct {
        std::int64_t given;
        std::uint32_t stored;
    } cases[] = {
        {0x00FF0000, 0xFFFF0000u},
        {0x00000000, 0xFF000000u},
        {0x80112233, 0x80112233u},
        {-1, 0xFFFFFFFFu},  // an int with every bit set
    };
    for (const auto& c : cases) {
        // The cast to int32 turns 0x80112233 negative, as a script int would carry it; the stored
        // value shows the bits come back unchanged.
        ASSERT_EQ(describe(renderRef(car, "setColor", {JavaValue::integer(static_cast<std::int32_t>(c.given))})),
                  "void");
        ASSERT_TRUE(sink.last().color.has_value());
        EXPECT_EQ(*sink.last().color, c.stored) << std::hex << c.given;
    }
}

// A handle that already has a node keeps that node's id when create turns it into an instance, so
// children hung on it earlier stay attached.
TEST_F(RenderNatives, AnInstanceTakesOverItsHandlesNodeAndChildrenAndLeavesWithIt) {
    const JavaValue car = handle(kRenderRef);
    ObjectNode* before = MUST(store.ensureNode(car));
    const NodeId id = before->id;
    // The wheel is created while car is still a bare node; its parent is kept once car becomes an
    // instance.
    const JavaValue child = instance(car, 0x11, "wheel");
    ASSERT_EQ(describe(renderRef(car, "create", {gameObject(), resource("cars.rpk", 0x10), JavaValue::text("car")})),
              "void");
    EXPECT_EQ(nodeId(car), id);
    EXPECT_EQ(store.nodeOf(child)->parent, id);

    // lineCreate moves a node to another parent (null: a root) and answers 1.
    const JavaValue other = instance(gameObject(), 0x12, "other");
    // lineCreate re-parents an existing node rather than making one, answering 1 each time.
    EXPECT_EQ(describe(renderRef(child, "lineCreate", {other, nullRef()})), "1");
    EXPECT_EQ(sink.last().parentNodeId, nodeId(other));
    EXPECT_EQ(describe(renderRef(child, "lineCreate", {nullRef(), nullRef()})), "1");
    EXPECT_EQ(sink.last().parentNodeId, 0u);
    // The child is put back under car so that destroying car below affects it.
    EXPECT_EQ(describe(renderRef(child, "lineCreate", {car, nullRef()})), "1");

    // Destroying the instance's node removes it from the scene; its child
    // instance is announced again as a root.
    sink.records.clear();
    store.destroy(*store.nodeOf(car));
    // The latest record of each instance is what the scene shows (a batch keeps only that).
    auto latestRecords = [this] {
        std::map<NodeId, RenderInstanceRecord> latest;
        for (const RenderInstanceRecord& record : sink.records) latest[record.nodeId] = record;
        return latest;
    };
    std::map<NodeId, RenderInstanceRecord> latest = latestRecords();
    // Two nodes were announced: the car as removed and the child re-announced with no render
    // parent.
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_FALSE(latest[nodeId(child)].removed);
    EXPECT_EQ(latest[nodeId(child)].parentNodeId, 0u);
    EXPECT_TRUE(latest[id].removed);
    // The child and other remain instances; the destroyed car no longer counts.
    EXPECT_EQ(render.instanceCount(), 2u);

    // A node between two instances that goes, or moves, changes the lower one's parent in the scene.
    const JavaValue holder = handle(kRenderRef);
    MUST(store.ensureNode(holder));
    // holder is a bare node, no instance, hung under other; an instance made under it names other
    // as its parent, skipping the bare node.
    ASSERT_EQ(describe(renderRef(holder, "lineCreate", {other, nullRef()})), "1");
    const JavaValue hung = instance(holder, 0x13, "hung");
    EXPECT_EQ(sink.last().parentNodeId, nodeId(other));
    sink.records.clear();
    // Moving the bare node under child re-announces only hung, now under child.
    ASSERT_EQ(describe(renderRef(holder, "lineCreate", {child, nullRef()})), "1");
    latest = latestRecords();
    ASSERT_EQ(latest.size(), 1u) << "the bare node itself is no instance";
    EXPECT_EQ(latest[nodeId(hung)].parentNodeId, nodeId(child));
    sink.records.clear();
    // Destroying the bare node leaves hung in the scene as a root, announced again rather than
    // removed.
    store.destroy(*store.nodeOf(holder));
    latest = latestRecords();
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[nodeId(hung)].parentNodeId, 0u);
    EXPECT_FALSE(latest[nodeId(hung)].removed);
}

TEST_F(RenderNatives, SetLightHandsTheSceneTheLowColourBytes) {
    // Records every light handed to the scene, in order.
    struct Lights final : render::SceneLightSink {
        std::vector<render::SceneLight> seen;
        void sceneLightChanged(const render::SceneLight& light) override { seen.push_back(light); }
    } lights;
    // The render state holds a pointer to this local sink; it is only used while the test body
    // runs.
    render.setSceneLightSink(&lights);
    const JavaValue sun = resource("maps/harbor.rpk", 3);
    // Each of the three colours keeps only its low 24 bits: 0xAAFFEEDD gives 0xFFEEDD, 0x102030
    // stays, and -1 gives 0xFFFFFF.
    ASSERT_EQ(describe(renderRef(sun, "setLight",
                                 {JavaValue::integer(static_cast<std::int32_t>(0xAAFFEEDDu)), JavaValue::integer(0x102030),
                                  JavaValue::integer(-1)})),
              "void");
    ASSERT_EQ(lights.seen.size(), 1u);
    // The light is keyed by the node of the resource handle the call was made on.
    EXPECT_EQ(lights.seen[0].node, nodeId(sun));
    EXPECT_EQ(lights.seen[0].diffuse, 0xFFEEDDu);
    EXPECT_EQ(lights.seen[0].ambient, 0x102030u);
    EXPECT_EQ(lights.seen[0].specular, 0xFFFFFFu);
}

TEST_F(RenderNatives, SunFlareReadsTheTextureAndTheLightsDirection) {
    RpakDraft draft;
    // An in-memory pack of four entries: 0x21 a usable texture, 0x22 the entry whose direction the
    // flare reads, 0x23 an entry of type 14 that the texture check refuses, and 0x24 a type-7
    // entry with no sourcefile.
    draft.entries = {{0, 0x21, 7, 0, "sun", std::nullopt, propertyPayload("sourcefile textures/sun.png\n")},
                     {0, 0x22, 14, 0, "light", std::nullopt, propertyPayload("direction 0.5 -1 2\n")},
                     {0, 0x23, 14, 0, "mesh", std::nullopt, propertyPayload("sourcefile x.scx\n")},
                     {0, 0x24, 7, 0, "blank", std::nullopt, propertyPayload("name blank\n")}};
    // The catalogue lists each file with its size, and the store reads them through the fetch hook
    // set below.
    std::map<std::string, std::vector<std::uint8_t>> files{{"system.rpk", writeRpak(draft)},
                                                           {"textures/sun.png", {1, 2, 3}}};
    std::vector<CatalogueRecord> catalogue;
    for (const auto& [path, bytes] : files) catalogue.push_back({path, bytes.size()});
    ResourceStore resources{GameCatalogue(catalogue)};
    NativeEnvironment& environment = runtime.environment();
    environment.resources = &resources;
    // fetch calls done before it returns, so setFlare finishes within the call and answers a value
    // rather than a wait.
    environment.fetch = [&files](const std::string& path, std::function<void(Result<std::vector<std::uint8_t>>)> done) {
        const auto found = files.find(path);
        if (found == files.end()) return done(fail("Asset missing: " + path));
        done(found->second);
    };
    RecordingFlares flares;
    render.setFlareSink(&flares);

    // The light is the entry carrying direction 0.5 -1 2; the flare's sun direction is read from
    // it.
    const JavaValue light = resource("system.rpk", 0x22);
    const auto flare = [&](std::uint32_t texture) {
        return renderRef(light, "setFlare",
                         {resource("system.rpk", texture), JavaValue::integer(static_cast<std::int32_t>(0xFFFFEE00u)),
                          JavaValue::floating(0.5f), JavaValue::floating(4), JavaValue::integer(6), JavaValue::integer(8)});
    };
    // Colour, sizes and both counts pass straight through to the flare; only the texture and the
    // direction are looked up.
    ASSERT_EQ(describe(flare(0x21)), "void");
    ASSERT_EQ(flares.flares.size(), 1u);
    const render::SunFlare& shown = flares.flares[0];
    EXPECT_EQ(shown.texturePath, "textures/sun.png");
    ASSERT_TRUE(shown.textureBytes);
    EXPECT_EQ(*shown.textureBytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(shown.color, 0xFFFFEE00u);
    EXPECT_EQ(shown.minSize, 0.5f);
    EXPECT_EQ(shown.maxSize, 4.0f);
    EXPECT_EQ(shown.flareCount, 6);
    EXPECT_EQ(shown.rayCount, 8);
    ASSERT_TRUE(shown.sunDirection.has_value());
    // The direction 0.5 -1 2 arrives with each component negated as -0.5 1 -2.
    EXPECT_EQ(shown.sunDirection->x, -0.5);
    EXPECT_EQ(shown.sunDirection->y, 1.0);
    EXPECT_EQ(shown.sunDirection->z, -2.0);

    // Entry 0x23 has type 14, so texture resolution refuses it and names the type it found.
    EXPECT_EQ(describe(flare(0x23)),
              "error: RenderRef.setFlare resolve texture resource: RenderRef.setFlare expected texture, got type 14");
    EXPECT_EQ(describe(flare(0x24)),
              "error: RenderRef.setFlare resolve texture resource: RenderRef.setFlare texture has no sourcefile");
    // With the texture file gone, fetch fails; rfind at position 0 checks only that the message
    // starts with the read-texture prefix.
    files.erase("textures/sun.png");
    EXPECT_EQ(describe(flare(0x21)).rfind("error: RenderRef.setFlare read texture textures/sun.png: ", 0), 0u)
        << describe(flare(0x21));
    // None of the failed calls reached the flare sink; only the first flare was shown.
    EXPECT_EQ(flares.flares.size(), 1u);
}

TEST_F(RenderNatives, CamerasNeedACreatedViewportAndBecomeInstancesWithTheirSettings) {
    const JavaValue viewport = handle(kViewport);
    const JavaValue camera = handle(kCamera);
    // The same ten arguments every time, only the receiver and viewport vary.
    const auto create = [&](const JavaValue& receiver, const JavaValue& view) {
        return call(receiver, kCamera, "create",
                    {gameObject(), view, JavaValue::integer(5), JavaValue::floating(0.6f), JavaValue::floating(0.1f),
                     JavaValue::floating(900), JavaValue::floating(1), JavaValue::floating(0.5f), JavaValue::integer(1),
                     JavaValue::integer(0)});
    };
    // An int receiver is refused before any argument is looked at.
    EXPECT_EQ(describe(create(JavaValue::integer(3), viewport)), "error: Camera receiver is not a Java object: int");
    // A Viewport handle never passed to create counts the same as a null viewport.
    EXPECT_EQ(describe(create(camera, viewport)), "error: Camera.create requires a created Viewport");
    EXPECT_EQ(describe(create(camera, JavaValue::null(intern("Viewport")))),
              "error: Camera.create requires a created Viewport");
    EXPECT_EQ(describe(call(JavaValue::integer(1), kViewport, "create",
                            {JavaValue::integer(0), JavaValue::floating(0), JavaValue::floating(0), JavaValue::floating(1),
                             JavaValue::floating(1)})),
              "error: Viewport receiver is not a Java object: int");

    // Viewport.create gives the handle a node of resource type 18 whose resource id is the node's
    // own id.
    ASSERT_EQ(describe(call(viewport, kViewport, "create",
                            {JavaValue::integer(2), JavaValue::floating(0), JavaValue::floating(0), JavaValue::floating(1),
                             JavaValue::floating(1)})),
              "void");
    EXPECT_EQ(store.nodeOf(viewport)->resourceType, 18);
    EXPECT_EQ(store.nodeOf(viewport)->resourceId, nodeId(viewport));

    ASSERT_EQ(describe(create(camera, viewport)), "void");
    const RenderInstanceRecord& shown = sink.last();
    EXPECT_EQ(shown.alias, "s_renderref_camera");
    EXPECT_FALSE(shown.hasMesh());
    ASSERT_TRUE(shown.camera.has_value());
    // The camera's viewport setting is the viewport's node id; the other settings arrive in
    // argument order.
    EXPECT_EQ(*shown.camera, (render::RenderCameraSettings{nodeId(viewport), 5, 0.6f, 0.1f, 900, 1, 0.5f, 1, 0}));

    // destroy forgets the settings: the instance leaves the scene and its parent.
    ASSERT_EQ(describe(call(camera, kCamera, "destroy", {})), "void");
    EXPECT_TRUE(sink.last().removed);
    const ObjectNode* node = store.nodeOf(camera);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->resourceId, 0u);
    EXPECT_EQ(node->resourceType, 0);
    EXPECT_EQ(node->parent, 0u);
}

TEST_F(RenderNatives, AnimationStateFollowsTheScriptsWithItsChecks) {
    const JavaValue car = instance(gameObject());
    const JavaValue animation = handle(kAnimation);
    const JavaValue clip = resource("anims.rpk", 0x30);
    const auto on = [&](const JavaValue& receiver, std::string_view method, std::vector<JavaValue> arguments = {}) {
        return describe(call(receiver, kAnimation, method, std::move(arguments)));
    };
    // Before the constructor.
    EXPECT_EQ(on(animation, "play"), "error: Animation has not been initialized");
    EXPECT_EQ(on(JavaValue::integer(1), "play"), "error: Invalid Animation receiver");
    // Either argument being a bare handle with no instance or no resource behind it fails the
    // constructor with the same message.
    EXPECT_EQ(on(animation, "<init>", {handle(kRenderRef), clip}),
              "error: Animation needs a live RenderRef and animation resource");
    EXPECT_EQ(on(animation, "<init>", {car, handle(kRenderRef)}),
              "error: Animation needs a live RenderRef and animation resource");

    // A fresh state: speed 1, fade 0, not playing, no loop, position 0 and revision 0.
    ASSERT_EQ(on(animation, "<init>", {car, clip}), "void");
    ASSERT_TRUE(sink.last().animation.has_value());
    EXPECT_EQ(*sink.last().animation, (render::RenderAnimationState{"anims.rpk", 0x30, 1, 0, false, false, 0, 0}));

    // Negative or NaN seeks, negative fades and infinite speeds are refused; a negative speed is
    // accepted.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* method;
        float value;
        std::string expected;
    } values[] = {
        {"seek", -1, "error: Invalid Animation.seek"},
        {"seek", nan, "error: Invalid Animation.seek"},
        {"setFade", -0.5f, "error: Invalid Animation.setFade"},
        {"setSpeed", std::numeric_limits<float>::infinity(), "error: Invalid Animation.setSpeed"},
        {"setSpeed", -1, "void"},
        {"setFade", 0.25f, "void"},
        {"seek", 2.5f, "void"},
    };
    for (const auto& c : values) {
        EXPECT_EQ(on(animation, c.method, {JavaValue::floating(c.value)}), c.expected) << c.method << " " << c.value;
    }
    EXPECT_EQ(on(animation, "loopPlay"), "void");
    render::RenderAnimationState expected{"anims.rpk", 0x30, -1, 0.25f, true, true, 2.5f, 4};
    // Rejected calls leave the revision alone: only the three accepted values and loopPlay count,
    // giving 4.
    EXPECT_EQ(*sink.last().animation, expected) << "three accepted values and loopPlay raise the revision four times";
    EXPECT_EQ(on(animation, "getPos"), "2.5");
    EXPECT_EQ(on(animation, "pause"), "void");
    EXPECT_FALSE(sink.last().animation->playing);

    // A second Animation on the instance becomes the one shown.
    const JavaValue second = handle(kAnimation);
    // The second Animation's clip 0x31 replaces the first in the instance's record.
    ASSERT_EQ(on(second, "<init>", {car, resource("anims.rpk", 0x31)}), "void");
    EXPECT_EQ(sink.last().animation->id, 0x31u);
    // finalize detaches it; the instance shows none then.
    ASSERT_EQ(on(second, "finalize"), "void");
    EXPECT_FALSE(sink.last().animation.has_value());
    // A second finalize still answers void, and the handle then acts as never initialized.
    EXPECT_EQ(on(second, "finalize"), "void");
    EXPECT_EQ(on(second, "play"), "error: Animation has not been initialized");

    // Once the node is no render instance, changes no longer apply, and the
    // next constructor forgets the stale state.
    store.destroy(*store.nodeOf(car));
    const std::size_t announced = sink.records.size();
    // The first Animation's play still answers void, but with the instance gone no record reaches
    // the sink.
    EXPECT_EQ(on(animation, "play"), "void");
    EXPECT_EQ(sink.records.size(), announced);
    const JavaValue third = handle(kAnimation);
    ASSERT_EQ(on(third, "<init>", {instance(gameObject()), clip}), "void");
    // The third constructor drops the state left for the destroyed instance, so only one animation
    // is counted.
    EXPECT_EQ(render.animationCount(), 1u);
}

TEST_F(RenderNatives, WorldBoxFailuresCarryTheirMessages) {
    const JavaValue parent = gameObject();
    const JavaValue box = handle(kPhysicsRef);
    const auto on = [&](std::string_view method, std::vector<JavaValue> arguments = {}) {
        return describe(call(box, kPhysicsRef, method, std::move(arguments)));
    };
    // Every method but createBox needs a box on this handle and answers with this message
    // otherwise.
    const std::string noBox = "error: PhysicsRef has no world box";
    EXPECT_EQ(on("setMatrix", {vector(0, 0, 0), ypr(0, 0, 0)}), noBox);
    for (const char* method : {"getPos", "getOri", "getVel", "getAngVel", "destroy"}) EXPECT_EQ(on(method), noBox) << method;
    EXPECT_EQ(on("setStatic", {JavaValue::integer(1)}), noBox);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string badSize = "error: PhysicsRef.createBox requires positive finite dimensions";
    // A zero, negative, NaN or infinite dimension each fails, and none of them creates a box.
    for (const auto& sizes : std::vector<std::array<float, 3>>{{0, 1, 1}, {1, -1, 1}, {1, 1, nan},
                                                               {std::numeric_limits<float>::infinity(), 1, 1}}) {
        EXPECT_EQ(on("createBox", {parent, JavaValue::floating(sizes[0]), JavaValue::floating(sizes[1]),
                                   JavaValue::floating(sizes[2]), JavaValue::text("b")}),
                  badSize);
    }
    // A GameRef handle without a node has no native handle to parent the box under.
    EXPECT_EQ(on("createBox", {handle(kGameRef), JavaValue::floating(1), JavaValue::floating(1), JavaValue::floating(1),
                               JavaValue::text("b")}),
              "error: PhysicsRef.createBox parent has no native handle");
    EXPECT_EQ(render.boxCount(), 0u);

    ASSERT_EQ(on("createBox", {parent, JavaValue::floating(2), JavaValue::floating(4), JavaValue::floating(6),
                               JavaValue::null(intern("String"))}),
              "void");
    // 0 is refused as dynamic while 2 is accepted as a static setting.
    EXPECT_EQ(on("setStatic", {JavaValue::integer(0)}), "error: Dynamic standalone PhysicsRef bodies are not implemented");
    EXPECT_EQ(on("setStatic", {JavaValue::integer(2)}), "void");
    // A NaN in the position or an infinity in the orientation is refused with the same message.
    EXPECT_EQ(on("setMatrix", {vector(nan, 0, 0), ypr(0, 0, 0)}), "error: PhysicsRef.setMatrix requires a finite pose");
    EXPECT_EQ(on("setMatrix", {vector(0, 0, 0), ypr(0, std::numeric_limits<float>::infinity(), 0)}),
              "error: PhysicsRef.setMatrix requires a finite pose");
}

TEST_F(RenderNatives, WorldBoxesAreNodesWithPosesAndOneBoxPerHandle) {
    const JavaValue parent = gameObject();
    const JavaValue box = handle(kPhysicsRef);
    const auto on = [&](std::string_view method, std::vector<JavaValue> arguments = {}) {
        return call(box, kPhysicsRef, method, std::move(arguments));
    };
    const auto createBox = [&](float w, float h, float d, JavaValue label) {
        return describe(on("createBox", {parent, JavaValue::floating(w), JavaValue::floating(h), JavaValue::floating(d),
                                         std::move(label)}));
    };
    ASSERT_EQ(createBox(2, 4, 6, JavaValue::null(intern("String"))), "void");
    // createBox gives the PhysicsRef handle its own node, under the parent given.
    ObjectNode* node = store.nodeOf(box);
    ASSERT_NE(node, nullptr);
    // The box's resource id is the physics-box range base plus its node id, so each node gets a
    // distinct id.
    EXPECT_EQ(node->resourceId, resource_range::kPhysicsBoxes + node->id);
    EXPECT_EQ(node->resourceType, resource_type::kPhysicsBox);
    EXPECT_EQ(node->alias, "physics_box");
    EXPECT_EQ(node->parent, nodeId(parent));
    // The box stores half its sizes: 2, 4, 6 become 1, 2, 3; a null label gives the alias
    // physics_box.
    EXPECT_EQ(render.box(node->id)->halfExtents, (std::array<float, 3>{1, 2, 3}));

    // A second box of the same handle replaces the first.
    ASSERT_EQ(createBox(1, 1, 1, JavaValue::text("crate")), "void");
    // The same node is reused: one box remains, its half extents now 0.5 each and its alias the
    // new label.
    EXPECT_EQ(render.boxCount(), 1u);
    EXPECT_EQ(render.box(node->id)->halfExtents, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(node->alias, "crate");

    // The getters answer new Vector3 and Ypr objects whose fields read back the pose; velocity
    // stays zero.
    ASSERT_EQ(describe(on("setMatrix", {vector(1, 2, 3), ypr(0.5f, 0.25f, 0)})), "void");
    const Result<JavaValue> position = on("getPos");
    ASSERT_TRUE(position && position->object());
    EXPECT_EQ(java::arithmeticNumber(*position->object()->find(intern("z"))), 3);
    const Result<JavaValue> orientation = on("getOri");
    ASSERT_TRUE(orientation && orientation->object());
    EXPECT_EQ(java::arithmeticNumber(*orientation->object()->find(intern("p"))), 0.25);
    const Result<JavaValue> velocity = on("getVel");
    ASSERT_TRUE(velocity && velocity->object());
    EXPECT_EQ(java::arithmeticNumber(*velocity->object()->find(intern("x"))), 0);

    // Null arguments read as zero.
    ASSERT_EQ(describe(on("setMatrix", {JavaValue::null(intern("Vector3")), JavaValue::null(intern("Ypr"))})), "void");
    // Null position and orientation arguments set the box back to zero.
    EXPECT_EQ(render.box(node->id)->position.x, 0);

    const NodeId id = node->id;
    // destroy removes both the box and the handle's node from the store.
    ASSERT_EQ(describe(on("destroy")), "void");
    EXPECT_EQ(render.boxCount(), 0u);
    EXPECT_EQ(store.node(id), nullptr);
}

TEST_F(RenderNatives, BoxesBelowTheShownMapAreInItsCollisionAtTheirWorldPlace) {
    constexpr double quarter = std::numbers::pi / 2;
    // The map sits at x 100 turned a quarter turn in yaw, so its boxes land rotated and offset in
    // the world.
    const JavaValue map = gameObject({100, 0, 0}, {quarter, 0, 0});
    const JavaValue elsewhere = gameObject();
    const JavaValue crate = handle(kPhysicsRef);
    const JavaValue loose = handle(kPhysicsRef);
    const auto box = [&](const JavaValue& receiver, const JavaValue& parent) {
        return describe(call(receiver, kPhysicsRef, "createBox",
                             {parent, JavaValue::floating(2), JavaValue::floating(2), JavaValue::floating(2),
                              JavaValue::text("b")}));
    };
    ASSERT_EQ(box(crate, map), "void");
    ASSERT_EQ(box(loose, elsewhere), "void");
    // (0,0,-10) turned a quarter about the vertical lands at x -10, z 0; adding the map's 100
    // gives x 90 below.
    ASSERT_EQ(describe(call(crate, kPhysicsRef, "setMatrix", {vector(0, 0, -10), ypr(0, 0, 0)})), "void");

    RecordingCollision collision;
    // Binding adds the boxes already below the map at once; the loose box under another game
    // object stays out.
    render.bindCollision(collision, nodeId(map));
    ASSERT_EQ(collision.boxes.size(), 1u) << "only the box below the map";
    // Entries are keyed by the box's node id.
    const render::CollisionBox& placed = collision.boxes.at(nodeId(crate));
    // The map turned a quarter left: ten metres ahead of it is ten metres along -X.
    EXPECT_NEAR(placed.world.translation.x, 90, 1e-9);
    EXPECT_NEAR(placed.world.translation.z, 0, 1e-9);
    EXPECT_EQ(placed.halfExtents, (std::array<float, 3>{1, 1, 1}));

    // Moving the box replaces its entry; a new box below the map is added.
    ASSERT_EQ(describe(call(crate, kPhysicsRef, "setMatrix", {vector(0, 1, 0), ypr(0, 0, 0)})), "void");
    EXPECT_EQ(collision.replaced, 1);
    EXPECT_NEAR(collision.boxes.at(nodeId(crate)).world.translation.y, 1, 1e-9);
    const JavaValue stacked = handle(kPhysicsRef);
    // stacked hangs under crate, so it is below the map too and gets its own entry.
    ASSERT_EQ(box(stacked, crate), "void");
    EXPECT_EQ(collision.boxes.size(), 2u);

    // Destroying a box removes its entry, and the entries of the boxes below
    // it, which leave the map with it; so does a node going another way.
    store.destroy(*store.nodeOf(crate));
    // Destroying crate took stacked's entry with it, leaving none.
    EXPECT_TRUE(collision.boxes.empty());
    ASSERT_EQ(describe(call(stacked, kPhysicsRef, "destroy", {})), "void");

    // The loose handle gets a new box under the map, which is added while the binding holds.
    ASSERT_EQ(box(loose, map), "void");
    EXPECT_EQ(collision.boxes.size(), 1u);
    // Unbinding removes every entry the render state added.
    render.unbindCollision();
    EXPECT_TRUE(collision.boxes.empty());
}

}  // namespace
}  // namespace velk::script

namespace velk::script {
namespace {

// The on-screen display's side of the hooks, recording what reaches it.
class RecordingOsd final : public render::OsdHooks {
public:
    // Every forwarded box native and every moved-instance report, in order.
    std::vector<std::string> calls;
    const java::JavaObject* box = nullptr;
    const java::JavaObject* followed = nullptr;
    // An owner counts as the OSD's only when its object's class is the OSD group class.
    bool isOsdOwner(const JavaValue& owner) override {
        return owner.object() && owner.object()->className == intern(render::kOsdGroupClass);
    }
    // Only the receiver of the last createBox counts as holding an OSD box.
    bool holdsBox(const JavaValue& receiver) override { return receiver.object() && receiver.object() == box; }
    Result<JavaValue> boxNative(std::string_view method, NativeCall& call) override {
        calls.push_back(std::string(method));
        // Remembers the receiver so the later setMatrix and destroy on it come back here.
        if (method == "createBox") box = call.receiver.object();
        return JavaValue::voidValue();
    }
    // Records each move with its x and y as whole numbers, but answers true only for the followed
    // receiver.
    bool instanceMoved(const JavaValue& receiver, const geometry::Vec3& position) override {
        calls.push_back("moved " + std::to_string(int(position.x)) + " " + std::to_string(int(position.y)));
        return receiver.object() == followed;
    }
};

TEST_F(RenderNatives, BoxesUnderAnOsdGroupGoToTheOsd) {
    const JavaValue group = handle(render::kOsdGroupClass);
    MUST(store.ensureNode(group));
    const JavaValue box = handle(kPhysicsRef);
    const std::vector<JavaValue> sizes = {group, JavaValue::floating(1), JavaValue::floating(1),
                                          JavaValue::floating(1), JavaValue::text("Start")};
    // Without the OSD connected, a group's box is refused and no world box is made.
    EXPECT_EQ(describe(call(box, kPhysicsRef, "createBox", sizes)), "error: PhysicsRef OSD backend is not connected");
    // The refused call left no world box behind.
    EXPECT_EQ(render.boxCount(), 0u);

    RecordingOsd osd;
    render.setOsdHooks(&osd);
    // Once the hooks are set, the group's box and its later calls go to the OSD, and the render
    // state keeps no box of its own.
    EXPECT_EQ(describe(call(box, kPhysicsRef, "createBox", sizes)), "void");
    EXPECT_EQ(describe(call(box, kPhysicsRef, "setMatrix", {vector(1, 2, 3), ypr(0, 0, 0)})), "void");
    EXPECT_EQ(describe(call(box, kPhysicsRef, "destroy", {})), "void");
    EXPECT_EQ(osd.calls, (std::vector<std::string>{"createBox", "setMatrix", "destroy"}));
    EXPECT_EQ(render.boxCount(), 0u);

    // A box under any other owner stays the world's.
    const JavaValue worldBox = handle(kPhysicsRef);
    // The world box is made by the render state; the OSD sees no new call.
    EXPECT_EQ(describe(call(worldBox, kPhysicsRef, "createBox",
                            {gameObject(), JavaValue::floating(1), JavaValue::floating(1), JavaValue::floating(1),
                             JavaValue::text("wall")})),
              "void");
    EXPECT_EQ(render.boxCount(), 1u);
    EXPECT_EQ(osd.calls.size(), 3u);
}

TEST_F(RenderNatives, SetMatrixMovesTheTextThatFollowsAHandle) {
    RecordingOsd osd;
    render.setOsdHooks(&osd);
    const JavaValue followed = handle(kRenderRef);
    // Only this handle is followed; the other receivers below are not.
    osd.followed = followed.object();
    // No render instance, but a text follows: the call succeeds.
    EXPECT_EQ(describe(renderRef(followed, "setMatrix", {vector(4, 5, 6), ypr(0, 0, 0)})), "void");
    // Nobody follows this one: the usual failure.
    EXPECT_EQ(describe(renderRef(handle(kRenderRef), "setMatrix", {vector(1, 1, 1), ypr(0, 0, 0)})),
              "error: RenderRef.setMatrix has no render instance");
    // A real instance moves and its follower is told too.
    const JavaValue placed = instance(gameObject());
    // A real instance reports its move to the hook as well as to the sink.
    EXPECT_EQ(describe(renderRef(placed, "setMatrix", {vector(7, 8, 9), ypr(0, 0, 0)})), "void");
    // The hook hears all three moves, including the failing one, so it is told before the instance
    // check decides the answer.
    EXPECT_EQ(osd.calls, (std::vector<std::string>{"moved 4 5", "moved 1 1", "moved 7 8"}));
    EXPECT_EQ(sink.last().position, (std::array<float, 3>{7, 8, 9}));
}

}  // namespace
}  // namespace velk::script
