// Time in the object store: timers on unblocked time, per-frame callbacks,
// and trigger volumes.
#include <gtest/gtest.h>

#include "engine/script/objects/object_test_world.h"

namespace velk::script {
namespace {

using testing::describe;
using testing::ObjectWorld;

JavaValue number(std::int32_t value) { return JavaValue::integer(value); }

// Every test starts with one Player whose event mask covers the three event types these tests read
// back through lastType.
struct TimeWorld : ObjectWorld {
    JavaValue player = make("java.game.Player");
    TimeWorld() { EXPECT_TRUE(call(player, "setEventMask", {number(128 | 32 | 64)})); }
    // When the first timer event reached the player (ms on the clock), or -1.
    double runUntilCount(const std::string& count, double limitMs) {
        TimerQueue& clock = *runtime.environment().timers;
        const double start = clock.now();
        while (clock.now() - start < limitMs) {
            advance(10);
            if (field(player, "count") == count) return clock.now();
        }
        return -1;
    }
};

TEST(Timers, FireOnceAfterTheirDelayWithTheParameter) {
    TimeWorld world;
    // A 0.5 s timer with parameter 42 should arrive close to 500 ms as an int event with a null
    // source.
    ASSERT_TRUE(world.call(world.player, "addTimer", {JavaValue::floating(0.5f), number(42)}));
    EXPECT_EQ(world.store.runtimeStats().timers, 1u);
    const double firedAt = world.runUntilCount("1", 5000);
    EXPECT_NEAR(firedAt, 500, 20);
    EXPECT_EQ(world.field(world.player, "last"), "#42");
    EXPECT_EQ(world.field(world.player, "lastType"), "128");
    EXPECT_EQ(world.field(world.player, "lastSource"), "null");
    // Two more seconds pass with no second event, and the timer count falls to zero, because a
    // timer fires once.
    world.run(2000);
    EXPECT_EQ(world.field(world.player, "count"), "1");
    EXPECT_EQ(world.store.runtimeStats().timers, 0u);
}

// While the predicate returns true the timer only rechecks every 50 ms and counts nothing. The
// first wait after unblocking may still be a blocked recheck, so the 60 ms tolerance allows for
// one 50 ms recheck and one 10 ms step.
TEST(Timers, ATimerAddedWhileBlockedCountsOnlyTheTimeAfterBlockingEnds) {
    TimeWorld world;
    bool loading = true;
    world.store.setExecutionBlocked([&] { return loading; });
    ASSERT_TRUE(world.call(world.player, "addTimer", {JavaValue::floating(2), number(7)}));
    world.run(3000);  // a scene loads for three seconds
    EXPECT_EQ(world.field(world.player, "count"), "0");
    loading = false;
    const double unblockedAt = world.runtime.environment().timers->now();
    const double firedAt = world.runUntilCount("1", 5000);
    ASSERT_GT(firedAt, 0);
    EXPECT_NEAR(firedAt - unblockedAt, 2000, 60);
}

TEST(Timers, BadDelaysFailAndCancelledTimersNeverFire) {
    TimeWorld world;
    struct Case {
        float delay;
        const char* expected;
    } cases[] = {
        {NAN, "error: Invalid Java timer delay: NaN"},
        {-1, "error: Invalid Java timer delay: -1"},
        {INFINITY, "error: Invalid Java timer delay: Infinity"},
        {0, "void"},
    };
    // NaN, -1 and infinity are each rejected with the number in the message. A zero delay is
    // accepted and fires after the 1 ms shortest sleep, which is why the count reaches 1 within
    // 100 ms.
    for (const Case& c : cases) {
        EXPECT_EQ(describe(world.call(world.player, "addTimer", {JavaValue::floating(c.delay), number(1)})), c.expected);
    }
    world.run(100);
    EXPECT_EQ(world.field(world.player, "count"), "1");
    // A timer removed by removeAllTimers, and one whose owner is destroyed, both stay silent, and
    // no error is reported.
    ASSERT_TRUE(world.call(world.player, "addTimer", {JavaValue::floating(1), number(2)}));
    ASSERT_TRUE(world.call(world.player, "removeAllTimers"));
    const JavaValue other = world.make("java.game.Player");
    ASSERT_TRUE(world.call(other, "setEventMask", {number(128)}));
    ASSERT_TRUE(world.call(other, "addTimer", {JavaValue::floating(1), number(3)}));
    ASSERT_TRUE(world.call(other, "destroy"));
    world.run(2000);
    EXPECT_EQ(world.field(world.player, "count"), "1");
    EXPECT_EQ(world.field(other, "count"), "0");
    EXPECT_TRUE(world.messages("error").empty());
}

TEST(Timers, AFailingTimerHandlerIsReportedAndLaterTimersRun) {
    TimeWorld world;
    const JavaValue fragile = world.make("java.game.Fragile");
    ASSERT_TRUE(world.call(fragile, "setEventMask", {number(128)}));
    // Fragile's handler fails at about 100 ms and is reported once; the player's timer at 200 ms
    // is still delivered afterwards.
    ASSERT_TRUE(world.call(fragile, "addTimer", {JavaValue::floating(0.1f), number(1)}));
    ASSERT_TRUE(world.call(world.player, "addTimer", {JavaValue::floating(0.2f), number(2)}));
    world.run(500);
    const std::vector<std::string> errors = world.messages("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Java timer: ")) << errors[0];
    EXPECT_EQ(world.field(world.player, "last"), "#2");
}

TEST(Callbacks, RunControlThenAnimateInRegistrationOrderWithTheClampedStep) {
    TimeWorld world;
    const JavaValue second = world.make("java.game.Player");
    // The player registers two kinds and second registers one, while kind 99 is accepted but
    // ignored, so there are two owners with two animate registrations.
    ASSERT_TRUE(world.call(world.player, "registerCallback", {number(28)}));
    ASSERT_TRUE(world.call(world.player, "registerCallback", {number(8)}));
    ASSERT_TRUE(world.call(second, "registerCallback", {number(28)}));
    ASSERT_TRUE(world.call(world.player, "registerCallback", {number(99)}));  // not a callback kind
    EXPECT_EQ(world.store.runtimeStats().callbackOwners, 2u);
    EXPECT_EQ(world.store.runtimeStats().animateCallbacks, 2u);
    bool done = false;
    // No handler waits, so the run ends inside animateCallbacks and done is already set when it
    // returns.
    ASSERT_TRUE(world.store.animateCallbacks({}, [&] { done = true; }));
    EXPECT_TRUE(done);
    world.advance(30);
    ASSERT_TRUE(world.store.animateCallbacks({}));
    world.advance(5000);
    ASSERT_TRUE(world.store.animateCallbacks({}));
    // Control runs before animate, and the steps are 0.05 s on the first run, 0.03 s after 30 ms,
    // and 0.1 s after 5000 ms because of the clamp. Player's control rounds them to whole
    // milliseconds.
    EXPECT_EQ(world.field(world.player, "trace"), "c50;a;c30;a;c100;a;");
    EXPECT_EQ(world.field(second, "trace"), "a;a;a;");
    ASSERT_TRUE(world.call(world.player, "unregisterCallback", {number(28)}));
    ASSERT_TRUE(world.call(second, "unregisterCallbacks"));
    world.advance(50);
    ASSERT_TRUE(world.store.animateCallbacks({}));
    // After the unregistering, only the player's other kind is left, and 50 ms later it adds c50
    // alone.
    EXPECT_EQ(world.field(world.player, "trace"), "c50;a;c30;a;c100;a;c50;");
    EXPECT_EQ(world.field(second, "trace"), "a;a;a;");
}

TEST(Callbacks, AFailureRemovesThatKindAndBlockingSkipsTheRun) {
    TimeWorld world;
    const JavaValue fragile = world.make("java.game.Fragile");
    ASSERT_TRUE(world.call(fragile, "registerCallback", {number(28)}));
    ASSERT_TRUE(world.call(world.player, "registerCallback", {number(28)}));
    std::vector<std::string> reported;
    auto report = [&](std::string_view level, std::string message) { reported.push_back(std::string(level) + " " + message); };
    // Fragile's animate fails on the first run and is reported once. That kind is then removed, so
    // the second run skips Fragile and its count stays 1.
    ASSERT_TRUE(world.store.animateCallbacks(report));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0].starts_with("error Fragile.animate: ")) << reported[0];
    ASSERT_TRUE(world.store.animateCallbacks(report));
    EXPECT_EQ(world.field(fragile, "count"), "1");
    EXPECT_EQ(world.field(world.player, "trace"), "a;a;");
    bool blocked = true;
    world.store.setExecutionBlocked([&] { return blocked; });
    // While blocked, a run is refused and nothing is called; once unblocked, the player animates
    // again with no new report.
    EXPECT_FALSE(world.store.animateCallbacks(report));
    blocked = false;
    EXPECT_TRUE(world.store.animateCallbacks(report));
    EXPECT_EQ(world.field(world.player, "trace"), "a;a;a;");
    EXPECT_EQ(reported.size(), 1u);
}

TEST(Triggers, AOneShotSubscriptionFiresOnTheFirstEntryOnly) {
    TimeWorld world;
    const JavaValue trigger = world.make("java.game.Player", {JavaValue::null(java::intern("GameRef")),
                                                              JavaValue::text("10,0,0,0,0,0,sphere,2")});
    const JavaValue car = world.make("java.game.Player");
    // The test expects this subscription to the entering type, with its high bit set, to deliver
    // only the first entry.
    ASSERT_TRUE(world.call(world.player, "addNotification",
                           {trigger, JavaValue::integer(static_cast<std::int32_t>(32 | 0x80000000u)), number(0),
                            JavaValue::text("")}));
    auto moveTo = [&](float x) {
        const JavaValue position = world.make("java.lang.Vector3", {JavaValue::floating(x), JavaValue::floating(0),
                                                                    JavaValue::floating(0)});
        ASSERT_TRUE(world.call(car, "setPos", {position}));
        world.store.updateTriggerContacts(car);
    };
    // x = 0 is 10 units from the centre, outside radius 2, and as the first state it queues
    // nothing.
    moveTo(0);
    EXPECT_EQ(world.field(world.player, "count"), "0");
    moveTo(9);  // inside: fires
    EXPECT_EQ(world.field(world.player, "count"), "1");
    EXPECT_EQ(world.field(world.player, "lastType"), "32");
    EXPECT_EQ(world.field(world.player, "last"), std::to_string(world.store.nodeOf(car)->resourceId));
    // Leaving is not subscribed, and entering again at x = 10 finds the subscription already used,
    // so the count stays 1.
    moveTo(0);
    moveTo(10);  // inside again: the subscription is gone
    EXPECT_EQ(world.field(world.player, "count"), "1");
}

TEST(Triggers, BoxesAndSpheresReportEnteringAndLeaving) {
    struct Case {
        const char* params;
        float inside;
        float outside;
    } cases[] = {
        {"0,0,0,0,0,0,box,1,5,1", 0.9f, 1.1f},
        {"0, 0, 0, 0, 0, 0, sphere, 3", 2.9f, 3.1f},
    };
    for (const Case& c : cases) {
        TimeWorld world;
        const JavaValue trigger =
            world.make("java.game.Player", {JavaValue::null(java::intern("GameRef")), JavaValue::text(c.params)});
        const JavaValue car = world.make("java.game.Player");
        ASSERT_TRUE(world.call(world.player, "addNotification",
                               {trigger, number(32 | 64), number(0), JavaValue::text("")}));
        std::string seen;
        for (float x : {c.outside, c.inside, c.inside, c.outside}) {
            const JavaValue position = world.make("java.lang.Vector3", {JavaValue::floating(x), JavaValue::floating(0),
                                                                        JavaValue::floating(0)});
            ASSERT_TRUE(world.call(car, "setPos", {position}));
            world.store.updateTriggerContacts(car);
            seen += world.field(world.player, "lastType") + ";";
        }
        // lastType starts at 0, becomes 32 on entering, does not change while staying inside, and
        // becomes 64 on leaving.
        EXPECT_EQ(seen, "0;32;32;64;") << c.params;
    }
}

}  // namespace
}  // namespace velk::script

namespace velk::script {
namespace {

// A game object whose handlers wait 100 ms in the middle (a native that
// suspends its thread and resumes it from a timer).
constexpr std::string_view kSleeperSource = R"java(package java.game;
import java.util.resource.*;
public class Sleeper extends GameType {
    public String trace = "";
    public Sleeper() { createNativeInstance(); setEventMask(256); }
    public void animate() { trace = trace + "a<"; pause(); trace = trace + ">"; }
    public void handleEvent(GameRef source, int type, String text) { trace = trace + text + "<"; pause(); trace = trace + ">"; }
}
)java";

struct WaitingWorld : testing::ObjectWorld {
    WaitingWorld() {
        add("game/Sleeper.java", kSleeperSource);
        // pause suspends the calling Java thread and has a 100 ms clock timer resume it with no
        // value, so every Sleeper handler waits halfway through.
        auto registered = runtime.natives().registerAsync("java.game.Sleeper", "pause", {}, [this](NativeCall& call) {
            java::JavaMachine* machine = &call.context.machine;
            const java::JavaThreadId thread = call.context.thread;
            runtime.environment().timers->add(100, [machine, thread] {
                machine->resume(thread, HostResult::value(JavaValue::voidValue()));
            });
            return HostResult::suspend();
        });
        EXPECT_TRUE(registered);
    }
};

TEST(Callbacks, ACallbackThatWaitsIsAwaitedBeforeTheNextOneRuns) {
    WaitingWorld world;
    const JavaValue sleeper = world.make("java.game.Sleeper");
    const JavaValue player = world.make("java.game.Player");
    ASSERT_TRUE(world.call(sleeper, "registerCallback", {JavaValue::integer(28)}));
    ASSERT_TRUE(world.call(player, "registerCallback", {JavaValue::integer(28)}));
    bool done = false;
    ASSERT_TRUE(world.store.animateCallbacks({}, [&] { done = true; }));
    // Sleeper is first in order and waits after "a<", so the player's step has not run and the run
    // is still in progress.
    EXPECT_EQ(world.field(sleeper, "trace"), "a<");
    EXPECT_EQ(world.field(player, "trace"), "");
    EXPECT_TRUE(world.store.animating());
    EXPECT_FALSE(world.store.animateCallbacks({}));  // the previous run is still going
    // When the sleeper resumes, the completion continues the run to the player and then calls
    // done.
    world.advance(100);
    EXPECT_EQ(world.field(sleeper, "trace"), "a<>");
    EXPECT_EQ(world.field(player, "trace"), "a;");
    EXPECT_TRUE(done);
    EXPECT_FALSE(world.store.animating());
}

TEST(Events, CooperativeDeliveriesStartWhenThePreviousOneWaits) {
    WaitingWorld world;
    const JavaValue sleeper = world.make("java.game.Sleeper");
    // Both events are queued for the sleeper, which listens to type 256 from its constructor.
    for (const char* text : {"1", "2"}) ASSERT_TRUE(world.store.queueEvent(sleeper, JavaValue(), 256, text));
    world.store.dispatchQueuedEventsCooperative();
    // The second delivery starts as soon as the first waits, so both open before either closes,
    // and dispatching is already over while both are suspended.
    EXPECT_EQ(world.field(sleeper, "trace"), "1<2<");
    EXPECT_FALSE(world.store.dispatching());
    world.advance(100);
    EXPECT_EQ(world.field(sleeper, "trace"), "1<2<>>");
    // A hotkey is an int event of its own type.
    ASSERT_TRUE(world.call(sleeper, "setEventMask", {JavaValue::integer(0x100000)}));
    const JavaValue player = world.make("java.game.Player");
    ASSERT_TRUE(world.call(player, "setEventMask", {JavaValue::integer(0x100000)}));
    // The hotkey reaches the player as an int event of its own type, and plain
    // dispatchQueuedEvents delivers it at once because the player's handler does not wait.
    ASSERT_TRUE(world.store.queueHotkey(player, 5));
    ASSERT_TRUE(world.store.dispatchQueuedEvents());
    EXPECT_EQ(world.field(player, "last"), "#5");
    EXPECT_EQ(world.field(player, "lastType"), std::to_string(0x100000));
}

}  // namespace
}  // namespace velk::script
