// Events: queueing with the event mask, subscriptions (one-shot, alias,
// message, method), the command table and hooks, and both dispatchers.
#include <gtest/gtest.h>

#include <format>

#include "engine/script/objects/object_test_world.h"

namespace velk::script {
namespace {

using testing::describe;
using testing::nullRef;
using testing::ObjectWorld;

// Wraps a plain int as a script integer for method arguments and event masks.
JavaValue number(std::int32_t value) { return JavaValue::integer(value); }

// Each world starts with one Player, so tests can queue to it at once.
struct EventWorld : ObjectWorld {
    JavaValue player = make("java.game.Player");
    void mask(const JavaValue& object, std::int32_t bits) {
        // This ASSERT only leaves `mask`, not the test, so the caller carries on after a failed
        // setEventMask.
        ASSERT_TRUE(call(object, "setEventMask", {number(bits)}));
    }
};

TEST(Events, AnEventWhoseTypeTheMaskDoesNotTakeIsDroppedAtDispatch) {
    EventWorld world;
    // 16 | 64 is 80, and type 32 has no bit in it.
    world.mask(world.player, 16 | 64);
    ASSERT_TRUE(world.queue(world.player, 32, "not wanted"));
    ASSERT_TRUE(world.queue(world.player, 64, "wanted"));
    // Queueing does not consult the mask: both events wait, and the unwanted one is skipped only
    // when dispatched.
    EXPECT_EQ(world.store.pendingEvents(), 2u);
    ASSERT_TRUE(world.store.dispatchQueuedEvents());
    EXPECT_EQ(world.field(world.player, "count"), "1");
    EXPECT_EQ(world.field(world.player, "last"), "wanted");
    EXPECT_EQ(world.store.pendingEvents(), 0u);
    // Clearing the bit drops the next one too.
    ASSERT_TRUE(world.call(world.player, "clearEventMask", {number(64)}));
    ASSERT_TRUE(world.queue(world.player, 64, "again"));
    ASSERT_TRUE(world.store.dispatchQueuedEvents());
    EXPECT_EQ(world.field(world.player, "count"), "1");
}

TEST(Events, TheSynchronousDispatcherStopsAfterItsLimitAndKeepsTheRest) {
    EventWorld world;
    world.mask(world.player, 256);
    // 1001 events go past the synchronous limit of 1000 by exactly one.
    for (int i = 0; i < 1001; ++i) ASSERT_TRUE(world.store.queueEvent(world.player, JavaValue(), 256, std::to_string(i)));
    auto dispatched = world.store.dispatchQueuedEvents();
    // After 1000 deliveries (payloads "0" to "999") the dispatcher stops with an error rather than
    // loop on.
    ASSERT_FALSE(dispatched);
    EXPECT_EQ(dispatched.error().message(), "Java event dispatch limit exceeded");
    EXPECT_EQ(world.field(world.player, "count"), "1000");
    EXPECT_EQ(world.field(world.player, "last"), "999");
    // Nothing was lost: the 1001st is delivered by the next dispatch.
    EXPECT_EQ(world.store.pendingEvents(), 1u);
    ASSERT_TRUE(world.store.dispatchQueuedEvents());
    EXPECT_EQ(world.field(world.player, "last"), "1000");
}

TEST(Events, AFailingHandlerStopsTheSynchronousDispatcherButNotTheCooperativeOne) {
    EventWorld world;
    const JavaValue fragile = world.make("java.game.Fragile");
    world.mask(fragile, 256);
    world.mask(world.player, 256);
    for (const JavaValue& receiver : {fragile, world.player}) {
        // Fragile is queued first, so its failure comes before the player's event.
        ASSERT_TRUE(world.store.queueEvent(receiver, JavaValue(), 256, "x"));
    }
    // The synchronous dispatcher returns the handler's error at once and leaves the player's "x"
    // event pending.
    auto stopped = world.store.dispatchQueuedEvents();
    ASSERT_FALSE(stopped);
    EXPECT_NE(stopped.error().message().find("missingMethod"), std::string::npos) << stopped.error().message();
    EXPECT_EQ(world.store.pendingEvents(), 1u);
    EXPECT_EQ(world.field(world.player, "count"), "0");

    for (const JavaValue& receiver : {fragile, world.player}) {
        ASSERT_TRUE(world.store.queueEvent(receiver, JavaValue(), 256, "y"));
    }
    // The cooperative dispatcher reports failures as "error" messages prefixed with its label and
    // keeps going. It delivers the leftover "x" and both "y" events, so the player reaches 2.
    world.store.dispatchQueuedEventsCooperative(1000, "Java input");
    EXPECT_EQ(world.field(world.player, "count"), "2");
    // Fragile's count of 2 shows both of its failing deliveries still counted before they failed.
    EXPECT_EQ(world.field(fragile, "count"), "2");
    const std::vector<std::string> errors = world.messages("error");
    ASSERT_EQ(errors.size(), 1u);
    // Only Fragile's second failure is logged here; the first one came back as the synchronous
    // error.
    EXPECT_TRUE(errors[0].starts_with("Java input: ")) << errors[0];
}

TEST(Events, CooperativeDeliveriesTakeTurnsAndTheLimitIsReported) {
    EventWorld world;
    world.mask(world.player, 256);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(world.store.queueEvent(world.player, JavaValue(), 256, std::to_string(i)));
    bool done = false;
    // With a limit of 3, three of the five events are delivered, then the completion callback runs
    // and the limit is logged under the label.
    world.store.dispatchQueuedEventsCooperative(3, "Java test", [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(world.field(world.player, "count"), "3");
    EXPECT_EQ(world.messages("error"), std::vector<std::string>{"Java test: Java event dispatch limit exceeded"});
    // Events 3 and 4 stay queued for a later dispatch.
    EXPECT_EQ(world.store.pendingEvents(), 2u);
}

TEST(Events, AHandlerRunBySynchronousDispatchQueuesFurtherEventsThatArriveInTheSameDispatch) {
    EventWorld world;
    world.add("game/Relay.java", R"java(package java.game;
import java.util.resource.*;
public class Relay extends GameType {
    public String trace = "";
    public Relay() { createNativeInstance(); setEventMask(256 | 512); }
    public void handleEvent(GameRef source, int type, String text) {
        trace = trace + text + ";";
        if (type == 256) queueEvent(null, 512, text + "+");
    }
}
)java");
    const JavaValue relay = world.make("java.game.Relay");
    ASSERT_TRUE(world.store.queueEvent(relay, JavaValue(), 256, "a"));
    ASSERT_TRUE(world.store.queueEvent(relay, JavaValue(), 256, "b"));
    ASSERT_TRUE(world.store.dispatchQueuedEvents());
    // Events queued by the handlers go behind "b" and still arrive before dispatchQueuedEvents
    // returns, giving "a;b;a+;b+;".
    EXPECT_EQ(world.field(relay, "trace"), "a;b;a+;b+;");
    EXPECT_EQ(world.store.pendingEvents(), 0u);
}

TEST(Events, SubscriptionsDeliverAliasesMessagesAndMethods) {
    // One row per subscription form. `type` and `alias` go straight to addNotification, and the
    // rest are the player's expected fields after a type-16 event on `watched`.
    struct Case {
        const char* name;
        std::uint32_t type;
        std::int32_t alias;
        std::optional<std::string> message;
        std::optional<std::string> method;
        const char* last;
        const char* lastType;
        const char* count;
        bool sourcePassedOn;
    } cases[] = {
        {"plain", 16, 0, {}, {}, "go", "16", "1", false},
        {"alias type", 16, 512, {}, {}, "go", "512", "1", false},
        {"message", 16, 1024 | 0x10000000, "said", {}, "said", "1024", "1", false},
        {"method", 16, 0, {}, "onPing", "ping go", "0", "100", false},
        {"passes the source on", 16 | 65536, 0, {}, {}, "go", "16", "1", true},
        {"other type", 32, 0, {}, {}, "null", "0", "0", false},
    };
    for (const Case& c : cases) {
        EventWorld world;
        const JavaValue watched = world.make("java.game.Player");
        const JavaValue sender = world.make("java.game.Player");
        world.mask(watched, 16);
        // The player's mask must take 512 and 1024 as well, or the aliased deliveries would be
        // dropped at dispatch.
        world.mask(world.player, 16 | 512 | 1024);
        ASSERT_TRUE(world.store.addNotification(world.player, watched, c.type, c.alias, c.message, c.method)) << c.name;
        ASSERT_TRUE(world.queue(watched, 16, "go", sender)) << c.name;
        ASSERT_TRUE(world.store.dispatchQueuedEvents()) << c.name;
        EXPECT_EQ(world.field(world.player, "last"), c.last) << c.name;
        EXPECT_EQ(world.field(world.player, "lastType"), c.lastType) << c.name;
        EXPECT_EQ(world.field(world.player, "count"), c.count) << c.name;
        // Every case also delivers the event to `watched` itself, because its own mask takes 16.
        EXPECT_EQ(world.field(watched, "count"), "1") << c.name;
        // The source is checked only in rows where handleEvent ran once.
        if (c.count == std::string("1")) {
            const auto source = world.runtime.get(world.player, "lastSource");
            ASSERT_TRUE(source) << c.name;
            EXPECT_EQ(source->object(), (c.sourcePassedOn ? sender : watched).object()) << c.name;
        }
    }
}

TEST(Events, AOneShotSubscriptionFiresOnceAndGoes) {
    EventWorld world;
    const JavaValue watched = world.make("java.game.Player");
    world.mask(world.player, 16);
    // kOnce (0x80000000) on the type mask makes the first delivery remove the subscription.
    ASSERT_TRUE(world.store.addNotification(world.player, watched, 16 | 0x80000000u, 0, {}, {}));
    // Three matching events, yet only the first reaches the player.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(world.queue(watched, 16, "tick"));
    ASSERT_TRUE(world.store.dispatchQueuedEvents());
    EXPECT_EQ(world.field(world.player, "count"), "1");
    EXPECT_EQ(world.store.runtimeStats().subscriptions, 0u);
}

TEST(Events, TenThousandSubscriptionsOnOneObjectStayBoundedAndTheGameGoesOn) {
    EventWorld world;
    const JavaValue watched = world.make("java.game.Player");
    world.mask(world.player, 16 | 32);
    // The same (receiver, watched, type) replaces the earlier one.
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(world.call(world.player, "addNotification",
                               {watched, number(16), number(0), JavaValue::text("m" + std::to_string(i))}));
    }
    ObjectStoreStats stats = world.store.runtimeStats();
    // 10000 calls with the same receiver, watched object and type leave one subscription under one
    // owner.
    EXPECT_EQ(stats.subscriptions, 1u);
    EXPECT_EQ(stats.subscriptionOwners, 1u);
    // Distinct types are kept each; an event of another type makes no copies.
    for (int i = 1; i <= 10000; ++i) {
        // Types 256, 512 … 2560000 are multiples of 256, so none share a bit with 16 or 32.
        ASSERT_TRUE(world.store.addNotification(world.player, watched, static_cast<std::uint32_t>(i) << 8, 0, {}, {}));
    }
    EXPECT_EQ(world.store.runtimeStats().subscriptions, 10001u);
    ASSERT_TRUE(world.store.queueEvent(watched, JavaValue(), 32, "x"));
    // No subscription matches type 32, and `watched` has no mask set, so the event stays a single
    // pending entry.
    EXPECT_EQ(world.store.pendingEvents(), 1u);
    ASSERT_TRUE(world.queue(watched, 16, "once"));
    ASSERT_TRUE(world.store.dispatchQueuedEvents());
    // Only the one type-16 subscription matches "once", so 10001 subscriptions still give one
    // delivery.
    EXPECT_EQ(world.field(world.player, "count"), "1");
    for (int i = 1; i <= 10000; ++i) {
        ASSERT_TRUE(world.store.removeNotification(world.player, watched, static_cast<std::uint32_t>(i) << 8));
    }
    // Removing the distinct types and then the type-16 one through the script method leaves the
    // owner with no subscriptions, so the owner record goes too.
    ASSERT_TRUE(world.call(world.player, "remNotification", {watched, number(16)}));
    stats = world.store.runtimeStats();
    EXPECT_EQ(stats.subscriptions, 0u);
    EXPECT_EQ(stats.subscriptionOwners, 0u);
    // A null watched object does nothing.
    EXPECT_EQ(describe(world.call(world.player, "addNotification",
                                  {nullRef(), number(16), number(0), JavaValue::text("")})),
              "void");
    EXPECT_EQ(world.store.runtimeStats().subscriptions, 0u);
}

TEST(Commands, TheEngineTableSetsStateOrFailsWithItsMessage) {
    struct Case {
        const char* text;
        const char* error;  // empty: accepted
        // Reads the field that the command should have set; null for rows that expect an error.
        std::function<std::string(const GameObjectState&)> read;
        const char* value;
    } cases[] = {
        {"setsteer 2", "", [](const GameObjectState& s) { return java::formatNumber(s.steeringInput); }, "1"},
        {"setsteer -7.5", "", [](const GameObjectState& s) { return java::formatNumber(s.steeringInput); }, "-1"},
        {"setsteer 0.25", "", [](const GameObjectState& s) { return java::formatNumber(s.steeringInput); }, "0.25"},
        {"setsteer", "Invalid steering command: setsteer", nullptr, ""},
        {"setsteer 1 2", "Invalid steering command: setsteer 1 2", nullptr, ""},
        {"setsteer left", "Invalid steering command: setsteer left", nullptr, ""},
        {"sethorn 6", "", [](const GameObjectState& s) { return std::format("{} {}", s.hornIndex, s.hornInput); },
         "2 true"},
        {"sethorn 0", "", [](const GameObjectState& s) { return std::format("{} {}", s.hornIndex, s.hornInput); },
         "0 false"},
        {"sethorn", "Invalid horn command: sethorn", nullptr, ""},
        {"sethorn NaN", "Invalid horn command: sethorn NaN", nullptr, ""},
        {"filter 3 2", "", [](const GameObjectState& s) { return std::to_string(s.renderFilters.at(3)); }, "2"},
        {"filter 3 5", "Invalid render filter command: filter 3 5", nullptr, ""},
        {"filter 3", "Invalid render filter command: filter 3", nullptr, ""},
        {"render", "", [](const GameObjectState& s) { return std::to_string(s.cameraRendering); }, "1"},
        {"hide", "", [](const GameObjectState& s) { return std::to_string(s.cameraRendering); }, "0"},
    };
    EventWorld world;
    world.mask(world.player, 16);
    int delivered = 0;
    for (const Case& c : cases) {
        const Result<JavaValue> result = world.queue(world.player, 16, c.text);
        // A non-empty error text marks a row that must fail with exactly that message.
        if (*c.error) {
            EXPECT_EQ(describe(result), std::string("error: ") + c.error) << c.text;
            continue;
        }
        ASSERT_TRUE(result) << c.text << ": " << result.error().message();
        ++delivered;
        // The command table sets state when the command is queued, before any dispatch.
        EXPECT_EQ(c.read(*world.store.nodeOf(world.player)->gameObject), c.value) << c.text;
    }
    // A failing command queues nothing; the accepted ones arrive as events.
    ASSERT_TRUE(world.store.dispatchQueuedEvents());
    // Only the accepted commands were queued, and they arrive in order, so "hide" comes last.
    EXPECT_EQ(world.field(world.player, "count"), std::to_string(delivered));
    EXPECT_EQ(world.field(world.player, "last"), "hide");
    // Each of the two accepted sethorn commands raised the revision once.
    EXPECT_EQ(world.store.nodeOf(world.player)->gameObject->hornCommandRevision, 2u);
}

TEST(Commands, KeepTheLatestTextPerWordRunHooksAndTheHandlerThenQueue) {
    EventWorld world;
    world.mask(world.player, 16);
    std::vector<std::string> seen;
    // A hook is keyed by the command's first word and runs before the general handler.
    auto removeHook = world.store.onCommand("camera", [&](const CommandEvent& event) -> Result<void> {
        seen.push_back("hook " + std::string(event.text));
        return {};
    });
    world.store.setCommandHandler([&](const CommandEvent& event) -> Result<void> {
        seen.push_back("handler " + std::string(event.words.front()));
        // A handler failure fails the queue call and keeps the command out of the queue.
        if (event.text == "camera refuse") return fail("no such camera");
        return {};
    });
    ASSERT_TRUE(world.queue(world.player, 16, "camera 1"));
    ASSERT_TRUE(world.queue(world.player, 16, "view far"));
    ASSERT_TRUE(world.queue(world.player, 16, "camera 2"));
    EXPECT_EQ(describe(world.queue(world.player, 16, "camera refuse")), "error: no such camera");
    // After removal, "camera 3" reaches only the handler.
    removeHook();
    ASSERT_TRUE(world.queue(world.player, 16, "camera 3"));
    const std::vector<std::string> expected{"hook camera 1",      "handler camera", "handler view",
                                            "hook camera 2",      "handler camera", "hook camera refuse",
                                            "handler camera",     "handler camera"};
    EXPECT_EQ(seen, expected);
    // lastCommand keeps the most recent text for each first word.
    EXPECT_EQ(world.store.lastCommand(world.player, "camera"), "camera 3");
    const std::string_view words[] = {"view", "camera"};
    // latestCommand picks whichever of the given words was queued most recently, whatever their
    // order in the list.
    EXPECT_EQ(world.store.latestCommand(world.player, words), "camera 3");
    const std::string_view onlyView[] = {"view"};
    EXPECT_EQ(world.store.latestCommand(world.player, onlyView), "view far");
    EXPECT_EQ(world.store.lastCommand(world.player, "setsteer"), std::nullopt);
    // The refused command was not queued.
    ASSERT_TRUE(world.store.dispatchQueuedEvents());
    // camera 1, view far, camera 2 and camera 3 arrive; the refused one does not.
    EXPECT_EQ(world.field(world.player, "count"), "4");
}

TEST(Commands, ADestroyedHandleIgnoresCommandsAndAHandleWithoutGameObjectFails) {
    EventWorld world;
    const JavaValue gone = world.make("java.game.Player");
    ASSERT_TRUE(world.call(gone, "destroy"));
    // A destroyed object takes a command silently: the result is void, not an error.
    EXPECT_EQ(describe(world.queue(gone, 16, "setsteer")), "void");
    const JavaValue bare = world.make("java.util.resource.GameRef");
    EXPECT_EQ(describe(world.queue(bare, 16, "render")), "error: GameRef has no game object: GameRef");
    // The no-game-object check comes before any command parsing, so type 99 fails the same way.
    EXPECT_EQ(describe(world.queue(bare, 99, "x")), "error: GameRef has no game object: GameRef");
}

TEST(Commands, RenderInstanceCommandsMarkTheNativelyDrivenInstance) {
    EventWorld world;
    const JavaValue instance = world.make("java.util.resource.ResourceRef");
    // Builds a render instance by hand: a node with the render-instance type, an id from the
    // store's counter, and an entry in the resource id index, so the command can find it by that
    // id.
    ObjectNode* node = *world.store.renewNode(instance);
    node->resourceType = resource_type::kRenderInstance;
    node->resourceId = world.store.nextGameObjectId();
    world.store.indexResourceId(*node);
    ASSERT_TRUE(world.queue(world.player, 16, "renderinstance 0"));
    // "renderinstance 0" leaves this instance unmarked.
    EXPECT_FALSE(world.store.nodeOf(instance)->nativeVehicleDriver);
    // "corpse" names the instance by its resource id, and that marks it as driven by a native
    // vehicle.
    ASSERT_TRUE(world.queue(world.player, 16, "corpse 1 " + std::to_string(node->resourceId)));
    EXPECT_TRUE(world.store.nodeOf(instance)->nativeVehicleDriver);
}

}  // namespace
}  // namespace velk::script
