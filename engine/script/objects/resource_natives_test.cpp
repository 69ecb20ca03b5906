// The natives that read the resource catalogue: set, load, duplicate,
// children, isScripted, GameRef.create, getInfo, changeResource, and the
// re-mounted and track id ranges.
#include <gtest/gtest.h>

#include "engine/script/objects/object_test_world.h"

namespace velk::script {
namespace {

using testing::describe;
using testing::nullRef;
using testing::ObjectWorld;

// Builds one draft catalogue entry from its id, type number, alias and property text. Entries
// given superId 0x1 below come back as children of the car, in the order they are listed.
RpakDraftEntry entry(std::uint32_t id, std::uint8_t type, std::string alias, std::string_view properties,
                     std::uint32_t superId = 0) {
    RpakDraftEntry made;
    made.typeId = id;
    made.type = type;
    made.superId = superId;
    made.alias = std::move(alias);
    made.payload = propertyPayload(properties);
    return made;
}

// One pack of a car: a scripted object type, a texture, a camera, a plain
// configured object, and two parts under the car.
testing::TestFiles demoPacks() {
    // The types matter to the tests: 8 for Racer, cam and plain, 7 for the texture, 14 for body
    // and 5 for glass. A duplicate of 7, 5 or 14 gets an id of its own, while a duplicate of 8
    // shares its source's id.
    RpakDraft draft;
    draft.entries = {
        entry(0x1, 8, "Racer", "script java.game.Racer\nnative car cars/racer.cfg\n"),
        entry(0x2, 7, "paint", "sourcefile cars/paint.png\n"),
        entry(0x3, 8, "cam", "native camera\n"),
        entry(0x4, 14, "body", "mesh 0x2\n", 0x1),
        entry(0x5, 5, "glass", "", 0x1),
        entry(0x6, 8, "plain", "native car cars/plain.cfg\n"),
    };
    // A second pack whose path marks it as a track pack, so set() gives its resource a track id
    // instead of the plain id.
    RpakDraft track;
    track.entries = {entry(0x9, 8, "harbor", "")};
    // Tests name the first pack "cars.demo", and the node's resourcePack reads back in that dotted
    // form.
    return {{"cars/demo.rpk", writeRpak(draft)}, {"maps/harbor/t_data.rpk", writeRpak(track)}};
}

// A value that names a resource as a pack plus an id. It reaches the natives as a resource pair,
// not as a bare int.
JavaValue literal(std::string pack, double id) { return JavaValue::resourcePair(std::move(pack), id); }
// A null typed as String, for the optional parameter and alias arguments of create.
JavaValue nullText() { return JavaValue::null(java::intern("String")); }

// A loader that knows one class.
struct OneScript final : ResourceScriptLoader {
    std::vector<std::string> asked;
    void load(std::string pack, std::string name, std::function<void(Result<ResourceScriptClass>)> done) override {
        asked.push_back(pack + "|" + name);
        if (name != "java.game.Racer") return done(fail("Resource Java source missing: " + name));
        done(ResourceScriptClass{"java.game.Racer", "cars/Racer.java", true});
    }
};

// The constructor stores its int argument. The create test reads typeArgument back as "1", which
// shows create passes the resource's type id to the constructor.
constexpr std::string_view kRacerSource = R"java(package java.game;
import java.util.resource.*;
public class Racer extends GameType {
    public int typeArgument;
    public Racer(int type) { typeArgument = type; }
}
)java";

struct CatalogueWorld : ObjectWorld {
    // Adds the Racer source so the runtime can build java.game.Racer when create or isScripted
    // asks for it.
    explicit CatalogueWorld(ObjectStoreOptions options = {}) : ObjectWorld(demoPacks(), std::move(options)) {
        add("game/Racer.java", kRacerSource);
    }
    // A new Java object of the class, by default ResourceRef. It has no native node until a native
    // such as set or newNative makes one.
    JavaValue handle(std::string_view className = "java.util.resource.ResourceRef") { return make(className); }
};

TEST(ResourceNatives, SetTakesTheResourceAndLoadReadsItsCatalogueEntry) {
    CatalogueWorld world;
    const JavaValue ref = world.handle();
    // set(2) before any pack has been read. It stores the id at once but cannot fill in type or
    // alias yet.
    ASSERT_TRUE(world.call(ref, "set", {literal("cars.demo", 2)}));
    ObjectNode* node = world.store.nodeOf(ref);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->typeId, 2);
    EXPECT_EQ(node->resourceId, 2u);
    // The pack is not read yet: set does not wait, load() reads the entry.
    EXPECT_EQ(node->resourceType, 0);
    // No fetch has happened, so set did not touch the pack.
    EXPECT_EQ(world.fetches, 0);
    // load goes through callAsync because it waits on the catalogue lookup. The single fetch reads
    // the whole pack.
    ASSERT_TRUE(world.callAsync(ref, "load"));
    EXPECT_EQ(world.fetches, 1);
    EXPECT_EQ(node->resourcePack, "cars.demo");
    // After load, type() answers the texture's entry type, 7.
    EXPECT_EQ(describe(world.call(ref, "type")), "7");
    // With the pack read, set takes type and alias at once.
    const JavaValue other = world.handle();
    // The pack is now read, so set fills type and alias from the entry at once, with no load.
    ASSERT_TRUE(world.call(other, "set", {literal("cars.demo", 3)}));
    EXPECT_EQ(world.store.nodeOf(other)->alias, "cam");
    EXPECT_EQ(world.store.nodeOf(other)->resourceType, 8);
    // A resource the pack does not have.
    const JavaValue missing = world.handle();
    // set accepts an id the pack lacks. The failure only shows in load, whose message prints the
    // id in hex as 0x99.
    ASSERT_TRUE(world.call(missing, "set", {literal("cars.demo", 0x99)}));
    EXPECT_EQ(describe(world.callAsync(missing, "load")), "error: ResourceRef.load: resource 0x99 missing in cars.demo");
    // id() carries the resource it stands for.
    const JavaValue id = *world.call(other, "id");
    ASSERT_NE(id.resource(), nullptr);
    EXPECT_EQ(id.resource()->pack, "cars.demo");
    EXPECT_EQ(id.resource()->id, 3);
    // A bare resource literal with no node answers its own id.
    EXPECT_EQ(describe(world.call(literal("cars.demo", 5), "id")), "5");
}

TEST(ResourceNatives, DuplicateOfATextureIsACloneAndOtherTypesShareTheirId) {
    CatalogueWorld world;
    const JavaValue texture = world.handle();
    ASSERT_TRUE(world.call(texture, "set", {literal("cars.demo", 2)}));
    ASSERT_TRUE(world.callAsync(texture, "load"));
    // scaleMesh multiplies the node's scale per axis. The expected 2 and 3 show the scale started
    // at 1.
    ASSERT_TRUE(world.call(texture, "scaleMesh", {JavaValue::floating(2), JavaValue::floating(1), JavaValue::floating(3)}));
    const JavaValue copy = world.handle();
    ASSERT_TRUE(world.call(copy, "duplicate", {texture}));
    const ObjectNode* clone = world.store.nodeOf(copy);
    ASSERT_NE(clone, nullptr);
    // A texture is a cloning type, so the copy gets an id from the clone range and remembers that
    // it came from 2.
    EXPECT_GE(clone->resourceId, 0x40000000u);
    EXPECT_EQ(clone->copiedFromResourceId, 2u);
    EXPECT_EQ(clone->resourceType, 7);
    EXPECT_EQ(clone->meshScale.x, 2);
    EXPECT_EQ(clone->meshScale.z, 3);
    // set() with a live clone's id binds to the clone.
    const JavaValue again = world.handle();
    // The clone's plain id binds the receiver to the clone's node instead of making a new one.
    ASSERT_TRUE(world.call(again, "set", {JavaValue::integer(static_cast<std::int32_t>(clone->resourceId))}));
    EXPECT_EQ(world.store.nodeOf(again), clone);
    // An object type is no clone.
    const JavaValue type = world.handle();
    // Resource 6 has type 8, so its duplicate keeps id 6 and is not marked as a copy.
    ASSERT_TRUE(world.call(type, "set", {literal("cars.demo", 6)}));
    const JavaValue shared = world.handle();
    ASSERT_TRUE(world.call(shared, "duplicate", {type}));
    EXPECT_EQ(world.store.nodeOf(shared)->resourceId, 6u);
    EXPECT_FALSE(world.store.nodeOf(shared)->copiedFromResourceId);
    // Duplicating from a handle that has no node fails with the requireNode error.
    EXPECT_EQ(describe(world.call(world.handle(), "duplicate", {world.handle()})),
              "error: ResourceRef has no native handle: ResourceRef");
}

TEST(ResourceNatives, ChildrenComeFromTheCatalogueOnceAndInPackOrder) {
    CatalogueWorld world;
    const JavaValue car = world.handle();
    ASSERT_TRUE(world.call(car, "set", {literal("cars.demo", 1)}));
    ASSERT_TRUE(world.callAsync(car, "load"));
    std::vector<std::string> aliases;
    // Walks the siblings. getFirstChild expands the catalogue children and getNextChild steps
    // along the parent's list until it returns null.
    for (JavaValue child = *world.call(car, "getFirstChild"); !child.isNull(); child = *world.call(child, "getNextChild")) {
        aliases.push_back(world.store.nodeOf(child)->alias + " " + describe(world.call(child, "type")));
        // getParentID answers the parent's resource id, which is the car's 1.
        EXPECT_EQ(describe(world.call(child, "getParentID")), "1");
    }
    // The children come back in pack order, each with its own entry type.
    EXPECT_EQ(aliases, (std::vector<std::string>{"body 14", "glass 5"}));
    // A second getFirstChild makes no new nodes, because the node remembers it has already
    // expanded its children.
    const std::size_t nodes = world.store.runtimeStats().nodes;
    ASSERT_TRUE(world.call(car, "getFirstChild"));
    EXPECT_EQ(world.store.runtimeStats().nodes, nodes);
}

TEST(ResourceNatives, IsScriptedReadsTheCatalogueAndFollowsTheScriptsLineage) {
    OneScript scripts;
    // The loader is needed only for names that are not the script class itself. isScripted then
    // compiles the class and walks its lineage.
    CatalogueWorld world(ObjectStoreOptions{.scripts = &scripts});
    const JavaValue car = world.handle();
    ASSERT_TRUE(world.call(car, "set", {literal("cars.demo", 1)}));
    const JavaValue texture = world.handle();
    ASSERT_TRUE(world.call(texture, "set", {literal("cars.demo", 2)}));
    struct Case {
        const JavaValue* handle;
        std::optional<std::string> name;
        const char* expected;
    } cases[] = {
        {&car, std::nullopt, "1"},
        {&car, "java.game.Racer", "1"},
        {&car, "Racer", "1"},
        {&car, "java.lang.GameType", "1"},
        {&car, "java.util.resource.GameRef", "1"},
        {&car, "java.game.Player", "0"},
        {&texture, std::nullopt, "0"},
        {&texture, "Racer", "0"},
    };
    for (const Case& c : cases) {
        std::vector<JavaValue> arguments;
        if (c.name) arguments.push_back(JavaValue::text(*c.name));
        // The name, or "-" when none is given, labels a failing case.
        EXPECT_EQ(describe(world.callAsync(*c.handle, "isScripted", arguments)), c.expected) << c.name.value_or("-");
    }
}

TEST(ResourceNatives, CreateBuildsTheResourcesScriptObjectOrTheReceiverItself) {
    OneScript scripts;
    std::vector<std::string> configured;
    ObjectStoreOptions options{.scripts = &scripts};
    // Records the alias and configuration file of every node that create configures from its
    // native line.
    options.configure = [&](ObjectNode& node, const JavaValue&, const std::string& file) -> Result<void> {
        configured.push_back(node.alias + " " + file);
        return {};
    };
    CatalogueWorld world(std::move(options));
    const JavaValue parent = world.make("java.game.Player");

    // A scripted resource: an object of its class, constructed with the type id.
    const JavaValue receiver = world.handle("java.util.resource.GameRef");
    const Result<JavaValue> racer = world.callAsync(
        receiver, "create", {parent, literal("cars.demo", 1), JavaValue::text("p"), JavaValue::text("mine")});
    ASSERT_TRUE(racer) << racer.error().message();
    ASSERT_NE(racer->object(), nullptr);
    EXPECT_EQ(racer->object()->className->text, "java.game.Racer");
    EXPECT_EQ(world.field(*racer, "typeArgument"), "1");
    const ObjectNode* node = world.store.nodeOf(*racer);
    ASSERT_NE(node, nullptr);
    // The receiver and the new Racer share one node, so either handle reaches the same game
    // object.
    EXPECT_EQ(world.store.nodeOf(receiver), node);
    EXPECT_EQ(node->alias, "mine");
    EXPECT_EQ(node->params, "p");
    EXPECT_EQ(node->resourceScript, "java.game.Racer");
    // The parent handed to create becomes the node's parent, and getParentID answers that parent's
    // resource id.
    EXPECT_EQ(describe(world.call(*racer, "getParentID")), "536870912");
    // The receiver hands back the script object that create built.
    EXPECT_EQ(world.call(receiver, "getScriptInstance")->object(), racer->object());

    // A camera: the receiver becomes the game object, placed by its parameters.
    const JavaValue camera = world.handle("java.util.resource.GameRef");
    const Result<JavaValue> made = world.callAsync(
        camera, "create", {nullRef(), literal("cars.demo", 3), JavaValue::text("1,2,3,0.5,0,0"), nullText()});
    ASSERT_TRUE(made) << made.error().message();
    // With no script class, create answers the receiver itself. The null alias leaves the
    // catalogue alias "cam".
    EXPECT_EQ(made->object(), camera.object());
    const ObjectNode* cameraNode = world.store.nodeOf(camera);
    EXPECT_EQ(cameraNode->alias, "cam");
    EXPECT_EQ(cameraNode->gameObject->position.y, 2);
    EXPECT_EQ(cameraNode->gameObject->orientation.yaw, 0.5);

    // An unscripted object with a configuration file is configured from it;
    // create_native neither places cameras nor answers.
    const JavaValue plain = world.handle("java.util.resource.GameRef");
    ASSERT_TRUE(world.callAsync(plain, "create", {nullRef(), literal("cars.demo", 6), nullText(), nullText()}));
    // The scripted Racer was also configured from its native car line, under the alias "mine".
    EXPECT_EQ(configured, (std::vector<std::string>{"mine cars/racer.cfg", "plain cars/plain.cfg"}));
    const JavaValue native = world.handle("java.util.resource.GameRef");
    // create_native answers void and ignores the camera's placement parameters, so x stays 0
    // instead of 5.
    EXPECT_EQ(describe(world.callAsync(native, "create_native",
                                       {nullRef(), literal("cars.demo", 3), JavaValue::text("5,5,5,0,0,0"), nullText()})),
              "void");
    EXPECT_EQ(world.store.nodeOf(native)->gameObject->position.x, 0);
    const JavaValue nativePlain = world.handle("java.util.resource.GameRef");
    ASSERT_TRUE(world.callAsync(nativePlain, "create_native", {nullRef(), literal("cars.demo", 6), nullText(), nullText()}));
    // With no alias given, the node created through create_native reports the alias "GameRef".
    EXPECT_EQ(configured.back(), "GameRef cars/plain.cfg");
    EXPECT_EQ(world.store.nodeOf(nativePlain)->resourcePack, "cars.demo");
    // Creating twice on one receiver fails.
    EXPECT_EQ(describe(world.callAsync(camera, "create", {nullRef(), literal("cars.demo", 3), nullText(), nullText()})),
              "error: GameType native instance already exists: java.util.resource.GameRef");
}

TEST(ResourceNatives, GetInfoAnswersTheTableAndTheInstalledReaders) {
    CatalogueWorld world;
    const JavaValue parent = world.make("java.game.Player");
    const JavaValue player = world.make("java.game.Player", {parent, JavaValue::text("")});
    // Runs one getInfo query on a Player, with an int argument of 0 unless one is given.
    auto info = [&](std::int32_t query, JavaValue argument = JavaValue::integer(0)) {
        return describe(world.callAsync(player, "getInfo", {JavaValue::integer(query), argument}));
    };
    // The answers when no readers are installed. Queries 99 and 72 have no answer and report an
    // error.
    const std::vector<std::pair<std::int32_t, std::string>> plain = {
        {0, "0"},   {1, "536870913"}, {5, "536870913"}, {6, "0"},  {7, "0"},  {11, "100"}, {15, "100"},
        {24, "536870912"}, {25, "0"}, {41, "-1"},  {48, "0"}, {52, "0"}, {55, "0"},   {56, "0"},
        {99, "error: GameRef.getInfo query 99 is not implemented"},
        {72, "error: GameRef.getInfo query 72 is not implemented"},
    };
    for (const auto& [query, expected] : plain) EXPECT_EQ(info(query), expected) << query;

    InfoReaders& readers = world.store.infoReaders();
    // Each installed reader takes over the queries it serves, as the pairs checked below show.
    readers.removal = [](const InfoQuery&) -> Result<std::optional<JavaValue>> { return JavaValue::integer(2); };
    readers.inputAxis = [](const InfoQuery& q) -> Result<std::optional<JavaValue>> {
        return JavaValue::integer(q.argument.isText() && q.argument.text() == "steer" ? 5 : 0);
    };
    readers.partCompatibility = [](const InfoQuery& q) -> Result<std::optional<JavaValue>> {
        return JavaValue::integer(q.query == 71 ? 1 : 0);
    };
    readers.resourceSize = [](const InfoQuery&) -> Result<std::optional<JavaValue>> { return JavaValue::integer(420); };
    readers.traffic = [](const InfoQuery& q) -> Result<std::optional<JavaValue>> {
        // Returning an empty optional tells the caller this reader has no answer for the query.
        if (q.query == 1000) return JavaValue::integer(7);
        return std::optional<JavaValue>();
    };
    // A reader that fails makes its query's result an error.
    readers.driveType = [](const InfoQuery&) -> Result<std::optional<JavaValue>> { return fail("no drivetrain"); };
    EXPECT_EQ(info(41), "2");
    EXPECT_EQ(info(25, JavaValue::text("steer")), "5");
    EXPECT_EQ(info(71), "1");
    // With the compatibility reader installed, query 72 answers 0 instead of the error from the
    // plain table.
    EXPECT_EQ(info(72), "0");
    EXPECT_EQ(info(11), "420");
    EXPECT_EQ(info(1000), "7");
    EXPECT_EQ(info(52), "error: no drivetrain");
    // A failing reader does not stop later queries from answering.
    EXPECT_EQ(info(1), "536870913");  // the game goes on
}

TEST(ResourceNatives, GetInfoSixRemountsTheTypeInItsPack) {
    CatalogueWorld world;
    const JavaValue receiver = world.handle("java.util.resource.GameRef");
    // Creates plain resource 6, which is the receiver's own type resource.
    ASSERT_TRUE(world.callAsync(receiver, "create", {nullRef(), literal("cars.demo", 6), nullText(), nullText()}));
    const std::string remounted = describe(world.callAsync(receiver, "getInfo", {JavaValue::integer(6), JavaValue::integer(0)}));
    // Query 6 mounts the type in the first saved-pack slot, giving 0x50000000 plus the id.
    // remountedResource maps that id back to the pack and id.
    EXPECT_EQ(remounted, std::to_string(0x50000000 + 6));
    EXPECT_EQ(world.store.remountedResource(0x50000006u), (ResourceLocation{"cars.demo", 6}));
}

TEST(ResourceNatives, ChangeResourceRecordsAReplacementWithTheTargetsPack) {
    CatalogueWorld world;
    const JavaValue instance = world.handle("java.util.resource.ResourceRef");
    // newNative gives the instance a node, which changeResource requires.
    ASSERT_TRUE(world.call(instance, "newNative"));
    // changeResource belongs to RenderRef, so it is invoked straight through the registry on a
    // ResourceRef instance.
    ASSERT_TRUE(world.runtime.natives().has(java::intern("java.util.resource.RenderRef"), java::intern("changeResource"),
                                            std::vector<Symbol>{java::intern("ResourceRef"), java::intern("ResourceRef")}));
    java::JavaContext context{world.runtime.machine(), 0, false};
    const JavaValue arguments[] = {literal("cars.demo", 2), literal("parts.paints", 7)};
    auto result = world.runtime.natives().invoke(context, java::intern("java.util.resource.RenderRef"),
                                                 java::intern("changeResource"), instance, arguments, nullptr);
    ASSERT_TRUE(result && result->kind() == HostResult::Kind::Value);
    const ResourceOverride& replacements = world.store.nodeOf(instance)->replacements;
    ASSERT_EQ(replacements.replacements.size(), 1u);
    // The pair records source 2 and replacement 7, keyed by the source's low 16 bits, with each
    // side's pack kept under that key.
    EXPECT_EQ(replacements.replacements[0], (std::pair<std::uint32_t, std::uint32_t>{2, 7}));
    EXPECT_EQ(replacements.sourcePacks.at(2), "cars.demo");
    EXPECT_EQ(replacements.replacementPacks.at(2), "parts.paints");
}

TEST(ResourceIds, RemountedAndTrackRangesHaveSlotsPerPackUntilExhausted) {
    ObjectWorld world;
    // 0x10005 keeps only its low 16 bits, 5, under slot 0, which gives 0x50000005.
    EXPECT_EQ(*world.store.remountSavedResource("cars/a.rpk", 0x10005), 0x50000005u);
    // A second pack gets slot 1, placed in bits 16 and up: 0x50010009.
    EXPECT_EQ(*world.store.remountSavedResource("cars.b", 9), 0x50010009u);
    // A path that differs only in case reuses slot 0.
    EXPECT_EQ(*world.store.remountSavedResource("Cars/A.rpk", 1), 0x50000001u);
    for (int i = 2; i < 4096; ++i) ASSERT_TRUE(world.store.remountSavedResource("saved/p" + std::to_string(i), 1));
    // The last pack filled by the loop holds slot 0xFFF, so its id 3 becomes 0x5FFF0003.
    EXPECT_EQ(*world.store.remountSavedResource("saved/p4095", 3), 0x5FFF0003u);
    // No slot is left, so a new pack fails.
    auto full = world.store.remountSavedResource("one/more", 1);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message(), "Saved resource pack ID space exhausted");
    EXPECT_EQ(world.store.remountedResource(0x50010009u), (ResourceLocation{"cars.b", 9}));

    // Track slots start at 1: 0x60000000 + id stays for textures bound at run time.
    EXPECT_EQ(*world.store.trackResourceId("maps/harbor/t_data.rpk", 9), 0x60010009u);
    // Fills track slots until the next new pack fails.
    for (int i = 1; i < 4096; ++i) ASSERT_TRUE(world.store.trackResourceId("maps/m" + std::to_string(i) + "/t_data", 1));
    auto tracks = world.store.trackResourceId("maps/last/t_data", 1);
    ASSERT_FALSE(tracks);
    EXPECT_EQ(tracks.error().message(), "Track resource pack ID space exhausted");
    EXPECT_EQ(world.store.remountedResource(0x60010009u), (ResourceLocation{"maps/harbor/t_data.rpk", 9}));
    // Track slot 0 is never handed out, so 0x60000009 maps to no pack.
    EXPECT_EQ(world.store.remountedResource(0x60000009u), std::nullopt);
}

TEST(ResourceIds, ATrackResourceTakesItsTrackIdAndTheGroundBecomesAGameObject) {
    CatalogueWorld world;
    const JavaValue track = world.handle();
    // The dotted name of the track pack makes set swap the id for the track id, 0x60010009, in
    // both the node and the Java typeID field.
    ASSERT_TRUE(world.call(track, "set", {literal("maps.harbor.t_data", 9)}));
    EXPECT_EQ(world.field(track, "typeID"), std::to_string(0x60010009));
    EXPECT_EQ(world.store.nodeOf(track)->resourceId, 0x60010009u);
    // Constructing a GroundRef makes a live game object named "ground", which can be found by its
    // resource id 77.
    const JavaValue ground = world.make("java.util.resource.GroundRef", {JavaValue::integer(77)});
    const ObjectNode* node = world.store.nodeOf(ground);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isLiveGameObject());
    EXPECT_EQ(node->alias, "ground");
    EXPECT_EQ(world.store.getByResourceId(77), node);
    // set() with a live game object's plain id binds to it.
    const JavaValue alias = world.handle("java.util.resource.GameRef");
    // A plain int with no resource attached binds to the live game object that has that resource
    // id.
    ASSERT_TRUE(world.call(alias, "set", {JavaValue::integer(77)}));
    EXPECT_EQ(world.store.nodeOf(alias), node);
}

}  // namespace
}  // namespace velk::script
