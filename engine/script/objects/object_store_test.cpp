// The object store's nodes: game objects and their ids, the tree, destroy,
// handles and their lifetime, statistics and disposal.
#include "engine/script/objects/object_store.h"

#include <gtest/gtest.h>

#include "engine/script/java/java_collector.h"
#include "engine/script/objects/object_test_world.h"

namespace velk::script {
namespace {

using testing::describe;
using testing::nullRef;
using testing::ObjectWorld;

// Two Players take consecutive ids; the second is built with the first as parent and params text
// "1,2,3". getParentID reads the parent's resource id, or 0 for a root. The node also carries
// alias "player" and resource type 1, can be found again by its id, and one native log line is
// written per creation.
TEST(GameObjects, TakeIdsOfTheGameObjectRangeInCreationOrderAndReportThemselves) {
    ObjectWorld world;
    const JavaValue first = world.make("java.game.Player");
    const JavaValue second = world.make("java.game.Player", {first, JavaValue::text("1,2,3")});
    // describe turns a result into text, so ids compare as decimal strings.
    EXPECT_EQ(describe(world.call(first, "id")), "536870912");
    EXPECT_EQ(describe(world.call(second, "id")), "536870913");
    EXPECT_EQ(describe(world.call(second, "getParentID")), "536870912");
    EXPECT_EQ(describe(world.call(first, "getParentID")), "0");
    ObjectNode* node = world.store.nodeOf(second);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->alias, "player");
    EXPECT_EQ(node->params, "1,2,3");
    EXPECT_EQ(node->resourceType, 1);
    // The lookup by resource id must return the very node record nodeOf gave.
    EXPECT_EQ(world.store.getByResourceId(536870913), node);
    const std::vector<std::string> expected{
        "GameType instance #1: java.game.Player (parent root, type 0)",
        "GameType instance #2: java.game.Player (parent 536870912, type 0)",
    };
    EXPECT_EQ(world.messages("native"), expected);
}

// Every case must fail with exactly its message: binding the same object twice, a receiver that is
// no object, and type ids that are negative, fractional or NaN (shown as "NaN"). Failed attempts
// take no id, so the next Player gets the id right after the first one.
TEST(GameObjects, CreationFailsWithTheStoresMessages) {
    ObjectWorld world;
    const JavaValue player = world.make("java.game.Player");
    struct Case {
        const char* name;
        std::function<Result<ObjectNode*>()> attempt;
        const char* message;
    } cases[] = {
        {"twice", [&] { return world.store.createGameObject(player, JavaValue(), 0, {}, {}); },
         "GameType native instance already exists: java.game.Player"},
        {"not an object", [&] { return world.store.createGameObject(JavaValue::integer(3), JavaValue(), 0, {}, {}); },
         "GameType native receiver is not a Java object: int"},
        {"negative type",
         [&] { return world.store.createGameObject(world.make("java.lang.GameType"), JavaValue(), -1, {}, {}); },
         "Invalid GameType type ID: -1"},
        {"fraction",
         [&] { return world.store.createGameObject(world.make("java.lang.GameType"), JavaValue(), 2.5, {}, {}); },
         "Invalid GameType type ID: 2.5"},
        {"not a number",
         [&] { return world.store.createGameObject(world.make("java.lang.GameType"), JavaValue(), NAN, {}, {}); },
         "Invalid GameType type ID: NaN"},
    };
    // ASSERT stops at the first case that succeeds, and the case name tags each failure.
    for (const Case& c : cases) {
        auto result = c.attempt();
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message(), c.message) << c.name;
    }
    // The store goes on: a later object is made.
    EXPECT_EQ(describe(world.call(world.make("java.game.Player"), "id")), "536870913");
}

// Both a descendant and the node itself count as a cycle. After each failure root stays parentless
// and grandchild stays under child (536870913). A legal move and a null parent, which detaches,
// then both work.
TEST(GameObjects, ParentCycleFailsAndLeavesTheTreeAsItWas) {
    ObjectWorld world;
    const JavaValue root = world.make("java.game.Player");
    const JavaValue child = world.make("java.game.Player", {root, JavaValue::text("")});
    const JavaValue grandchild = world.make("java.game.Player", {child, JavaValue::text("")});
    for (const JavaValue& parent : {grandchild, root}) {
        EXPECT_EQ(describe(world.call(root, "setParent", {parent})), "error: Resource object parent cycle");
    }
    EXPECT_EQ(describe(world.call(root, "getParentID")), "0");
    EXPECT_EQ(describe(world.call(grandchild, "getParentID")), "536870913");
    // A legal move still works afterwards.
    EXPECT_EQ(describe(world.call(grandchild, "setParent", {root})), "void");
    EXPECT_EQ(describe(world.call(grandchild, "getParentID")), "536870912");
    EXPECT_EQ(describe(world.call(grandchild, "setParent", {nullRef()})), "void");
    EXPECT_EQ(describe(world.call(grandchild, "getParentID")), "0");
}

// Attaching a parentless leaf under child raises the revision of child and also of root, two
// levels up.
TEST(GameObjects, TreeChangesRaiseTheVisualRevisionOfEveryAncestor) {
    ObjectWorld world;
    const JavaValue root = world.make("java.game.Player");
    const JavaValue child = world.make("java.game.Player", {root, JavaValue::text("")});
    const JavaValue leaf = world.make("java.game.Player");
    const std::uint64_t rootBefore = world.store.nodeOf(root)->visualRevision;
    const std::uint64_t childBefore = world.store.nodeOf(child)->visualRevision;
    ASSERT_TRUE(world.call(leaf, "setParent", {child}));
    EXPECT_GT(world.store.nodeOf(root)->visualRevision, rootBefore);
    EXPECT_GT(world.store.nodeOf(child)->visualRevision, childBefore);
}

// getWTRoot finds nothing until root's flags hold 16 | 4. clearFlags(-1) still leaves 16 set, and
// setActiveCollision adds 0x10000000 on top of it.
TEST(GameObjects, WorldTreeRootIsTheNearestFlaggedGameObjectAndTheFlagStays) {
    ObjectWorld world;
    const JavaValue root = world.make("java.game.Player");
    const JavaValue middle = world.make("java.game.Player", {root, JavaValue::text("")});
    const JavaValue leaf = world.make("java.game.Player", {middle, JavaValue::text("")});
    EXPECT_EQ(describe(world.call(leaf, "getWTRoot")), "null");
    ASSERT_TRUE(world.call(root, "setFlags", {JavaValue::integer(16 | 4)}));
    EXPECT_EQ(world.call(leaf, "getWTRoot")->object(), root.object());
    ASSERT_TRUE(world.call(root, "clearFlags", {JavaValue::integer(-1)}));
    EXPECT_EQ(describe(world.call(root, "getFlags")), "16");
    ASSERT_TRUE(world.call(root, "setActiveCollision"));
    EXPECT_EQ(describe(world.call(root, "getFlags")), std::to_string(16 | 0x10000000));
}

// middle subscribes to root and is watched by it, and it owns a timer and callbacks. The listener
// runs before detaching, so it still sees parent 1. Afterwards the handle reads id 0, leaf is
// detached rather than destroyed, every count of middle's references is 0, and only root and leaf
// stay live.
TEST(GameObjects, DestroyTellsListenersFirstThenDetachesAndForgetsEverything) {
    ObjectWorld world;
    const JavaValue root = world.make("java.game.Player");
    const JavaValue middle = world.make("java.game.Player", {root, JavaValue::text("")});
    const JavaValue leaf = world.make("java.game.Player", {middle, JavaValue::text("")});
    ASSERT_TRUE(world.store.addNotification(root, middle, 16, 0, {}, {}));
    ASSERT_TRUE(world.store.addNotification(middle, root, 16, 0, {}, {}));
    ASSERT_TRUE(world.store.addTimer(middle, 1, 0));
    ASSERT_TRUE(world.store.registerCallback(middle, 28));
    std::vector<std::string> told;
    world.store.addDestroyListener([&](ObjectNode& node) {
        told.push_back(std::to_string(node.resourceId) + " parent " + std::to_string(node.parent));
    });
    // destroy goes through the native call, as script code would.
    ASSERT_TRUE(world.call(middle, "destroy"));
    EXPECT_EQ(told, std::vector<std::string>{"536870913 parent 1"});
    EXPECT_EQ(world.store.nodeOf(middle), nullptr);
    EXPECT_EQ(describe(world.call(middle, "id")), "0");
    EXPECT_EQ(describe(world.call(leaf, "getParentID")), "0");
    const ObjectStoreStats stats = world.store.runtimeStats();
    EXPECT_EQ(stats.subscriptions, 0u);
    EXPECT_EQ(stats.timers, 0u);
    EXPECT_EQ(stats.callbackOwners, 0u);
    EXPECT_EQ(stats.liveGameObjects, 2u);
    // Natives on the destroyed handle answer as for a handle without a game object.
    EXPECT_EQ(describe(world.call(middle, "getFlags")), "error: GameRef has no game object: Player");
    // Destroying again does nothing.
    EXPECT_EQ(describe(world.call(middle, "destroy")), "void");
}

// A ResourceRef given a native handle and a Player nobody else references each add a node. After a
// full collection the loose handle's node is gone. The Player's node survives and still answers
// with its script object, and destroying it brings the count back to where it started.
TEST(GameObjects, ALiveGameObjectKeepsItsScriptObjectWhileALooseHandleGoesWithItsObject) {
    ObjectWorld world;
    std::size_t before = world.store.runtimeStats().nodes;
    {
        const JavaValue loose = world.make("java.util.resource.ResourceRef");
        ASSERT_TRUE(world.call(loose, "newNative"));
        world.make("java.game.Player");  // nothing but the store holds it
        EXPECT_EQ(world.store.runtimeStats().nodes, before + 2);
    }
    // Runs once no script value made in the block is still in scope.
    java::cellCollector().collectAll();
    const ObjectStoreStats stats = world.store.runtimeStats();
    EXPECT_EQ(stats.nodes, before + 1);
    EXPECT_EQ(stats.liveGameObjects, 1u);
    // The game object's handle is still its script object.
    ObjectNode* survivor = world.store.getByResourceId(536870912);
    ASSERT_NE(survivor, nullptr);
    const JavaValue handle = world.store.handleOf(survivor->id);
    ASSERT_NE(handle.object(), nullptr);
    EXPECT_EQ(handle.object()->className->text, "java.game.Player");
    // Once destroyed, nothing holds it any more.
    world.store.destroy(*survivor);
    EXPECT_EQ(world.store.runtimeStats().nodes, before);
}

// setState takes position, orientation, velocity and a fourth vector, and getVel reads the
// velocity back. The first Ypr constructor argument is field y, which is why 0.5 shows in y and an
// infinite first argument fails as Ypr.y.
TEST(GameObjects, PoseNativesWriteAndReadFiniteValuesOnly) {
    ObjectWorld world;
    const JavaValue player = world.make("java.game.Player");
    auto vector = [&](float x, float y, float z) {
        return world.make("java.lang.Vector3",
                          {JavaValue::floating(x), JavaValue::floating(y), JavaValue::floating(z)});
    };
    const JavaValue ypr = world.make("java.lang.Ypr",
                                     {JavaValue::floating(0.5f), JavaValue::floating(0), JavaValue::floating(0)});
    ASSERT_TRUE(world.call(player, "setState", {vector(1, 2, 3), ypr, vector(4, 5, 6), vector(0, 0, 1)}));
    const std::uint64_t revision = world.store.nodeOf(player)->gameObject->poseRevision;
    const JavaValue position = *world.call(player, "getPos");
    EXPECT_EQ(world.field(position, "x") + "," + world.field(position, "y") + "," + world.field(position, "z"),
              "1,2,3");
    EXPECT_EQ(world.field(*world.call(player, "getVel"), "z"), "6");
    EXPECT_EQ(world.field(*world.call(player, "getOri"), "y"), "0.5");
    // setPos zeroes orientation and velocities, and raises the revision.
    ASSERT_TRUE(world.call(player, "setPos", {vector(7, 8, 9)}));
    EXPECT_GT(world.store.nodeOf(player)->gameObject->poseRevision, revision);
    EXPECT_EQ(world.field(*world.call(player, "getOri"), "y"), "0");
    EXPECT_EQ(world.field(*world.call(player, "getVel"), "x"), "0");
    // The argument form writes into the given object and returns it.
    const JavaValue target = vector(0, 0, 0);
    // The call returns the same object it was given, now holding the position.
    EXPECT_EQ(world.call(player, "getPos", {target})->object(), target.object());
    EXPECT_EQ(world.field(target, "y"), "8");
    // A null vector reads as zero; a field that is no finite number fails.
    ASSERT_TRUE(world.call(player, "setMatrix", {JavaValue::null(java::intern("Vector3")), ypr}));
    EXPECT_EQ(world.field(*world.call(player, "getPos"), "x"), "0");
    // A NaN y fails with the field's name in the message.
    const JavaValue bad = vector(1, NAN, 3);
    EXPECT_EQ(describe(world.call(player, "setPos", {bad})), "error: Invalid Vector3.y");
    const JavaValue badAngles = world.make("java.lang.Ypr", {JavaValue::floating(INFINITY), JavaValue::floating(0),
                                                              JavaValue::floating(0)});
    EXPECT_EQ(describe(world.call(player, "setMatrix", {vector(0, 0, 0), badAngles})), "error: Invalid Ypr.y");
}

// A GameRef without newNative: game-object natives and handle natives fail with different
// messages, id and getParentID read 0, and destroy and deleteNative do nothing. After newNative,
// getParent succeeds and returns null.
TEST(GameObjects, NativesOnHandlesWithoutNodesFailWithThePartsMessages) {
    ObjectWorld world;
    const JavaValue bare = world.make("java.util.resource.GameRef");
    struct Case {
        const char* method;
        std::vector<JavaValue> arguments;
        const char* expected;
    } cases[] = {
        {"getFlags", {}, "error: GameRef has no game object: GameRef"},
        {"getPos", {}, "error: GameRef has no game object: GameRef"},
        {"scaleMesh", {JavaValue::floating(1), JavaValue::floating(1), JavaValue::floating(1)},
         "error: ResourceRef has no native handle: GameRef"},
        {"getParent", {}, "error: ResourceRef has no native handle: GameRef"},
        {"id", {}, "0"},
        {"getParentID", {}, "0"},
        {"destroy", {}, "void"},
        {"deleteNative", {}, "void"},
    };
    // Each case is tagged with its method name so a failure shows which native differed.
    for (const Case& c : cases) EXPECT_EQ(describe(world.call(bare, c.method, c.arguments)), c.expected) << c.method;
    ASSERT_TRUE(world.call(bare, "newNative"));
    EXPECT_EQ(describe(world.call(bare, "getParent")), "null");
}

// The mask, queued event, timer, callbacks, subscription and command hook are all set before
// dispose. Afterwards every count and the runtime's timer queue are empty. Running the clock by
// 6000 then reaches no script, so count stays 0.
TEST(GameObjects, DisposeClearsTheStoreAndLaterCallsStillWork) {
    ObjectWorld world;
    const JavaValue player = world.make("java.game.Player");
    ASSERT_TRUE(world.call(player, "setEventMask", {JavaValue::integer(16)}));
    ASSERT_TRUE(world.queue(player, 16, "hello"));
    ASSERT_TRUE(world.store.addTimer(player, 5, 1));
    ASSERT_TRUE(world.store.registerCallback(player, 28));
    ASSERT_TRUE(world.store.addNotification(player, player, 16, 0, {}, {}));
    world.store.onCommand("hello", [](const CommandEvent&) -> Result<void> { return {}; });
    world.store.dispose();
    const ObjectStoreStats stats = world.store.runtimeStats();
    EXPECT_EQ(stats.pendingEvents, 0u);
    EXPECT_EQ(stats.timers, 0u);
    EXPECT_EQ(stats.subscriptions, 0u);
    EXPECT_EQ(stats.callbackOwners, 0u);
    EXPECT_TRUE(world.store.runtime().environment().timers->empty());
    // Later calls find an empty store and do not crash.
    EXPECT_TRUE(world.store.dispatchQueuedEvents());
    EXPECT_FALSE(world.store.animateCallbacks({}));
    world.run(6000);
    EXPECT_EQ(world.field(player, "count"), "0");
}

}  // namespace
}  // namespace velk::script
