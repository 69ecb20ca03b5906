// Time in the object store: timers that count only unblocked time,
// per-frame callbacks, and trigger volumes.
#include <algorithm>
#include <set>
#include <cmath>
#include <format>

#include "engine/script/java_runtime.h"
#include "engine/script/objects/object_store.h"
#include "engine/script/objects/object_store_impl.h"

namespace velk::script {

using java::JavaValue;

namespace {

// While blocked, a timer looks again this often; while a blocking predicate
// is installed, it never sleeps longer than this either.
constexpr double kBlockedRecheckMs = 50;
// A counting wait is never shorter than this. A zero delay therefore sleeps 1 ms, and on waking
// its remaining time is 0 - 1 = -1, so it fires then.
constexpr double kShortestSleepMs = 1;

}  // namespace

// ---------------------------------------------------------------- blocking

void GameObjectStore::setExecutionBlocked(std::function<bool()> predicate) { impl_->blocked = std::move(predicate); }

// Without a predicate, execution is never blocked. With one, the predicate is asked on every
// check, so its answer can change between two waits of the same timer.
bool GameObjectStore::executionBlocked() const { return impl_->blocked && impl_->blocked(); }

// ---------------------------------------------------------------- timers

Result<void> GameObjectStore::addTimer(const JavaValue& handle, double seconds, std::int32_t parameter) {
    // NaN, infinities and negative delays are rejected before the owner is looked up; a zero delay
    // is allowed.
    if (!std::isfinite(seconds) || seconds < 0) {
        return fail("Invalid Java timer delay: " + java::formatNumber(seconds));
    }
    ObjectNode* owner = TRY(gameObjectOf(handle));
    if (!environment().timers) return fail("Java timer has no clock");
    // Keys only increase, so a key is never reused and a stale queued wake for a removed timer
    // finds nothing. The delay is stored in milliseconds.
    const std::uint64_t key = impl_->nextTimer++;
    impl_->timers.emplace(key, Impl::Timer{owner->id, seconds * 1000, parameter, 0, false, 0});
    // The per-owner index lets cancelTimers and timerWoke find an owner's timers without scanning
    // every timer.
    impl_->timersByNode[owner->id].push_back(key);
    scheduleTimer(key);
    return {};
}

Result<void> GameObjectStore::removeAllTimers(const JavaValue& handle) {
    ObjectNode* owner = TRY(gameObjectOf(handle));
    impl_->cancelTimers(owner->id);
    return {};
}

// Cancels each pending clock entry so it never wakes, then drops the timer records and the owner's
// index entry. Keys whose timer is already gone are skipped, and an owner with no timers is a
// no-op.
void GameObjectStore::Impl::cancelTimers(NodeId id) {
    auto owned = timersByNode.find(id);
    if (owned == timersByNode.end()) return;
    TimerQueue* clock = store.environment().timers;
    for (std::uint64_t key : owned->second) {
        auto timer = timers.find(key);
        if (timer == timers.end()) continue;
        if (clock && timer->second.queued) clock->cancel(timer->second.queued);
        timers.erase(timer);
    }
    timersByNode.erase(owned);
}

// One wait of a timer: while execution is blocked it only looks again later;
// otherwise it sleeps towards the rest of its delay, and that sleep counts.
void GameObjectStore::scheduleTimer(std::uint64_t key) {
    auto found = impl_->timers.find(key);
    if (found == impl_->timers.end()) return;
    Impl::Timer& timer = found->second;
    TimerQueue& clock = *environment().timers;
    double wait = kBlockedRecheckMs;
    // Whether a wait counts is decided when it starts. A wait that began while blocked counts
    // nothing even if blocking ends during it, and a counting wait counts in full even if blocking
    // starts during it.
    timer.counting = !executionBlocked();
    if (timer.counting) {
        wait = timer.remainingMs;
        // While any predicate is installed, a counting wait is capped at 50 ms so that a change to
        // blocked is noticed within one recheck. For example, a 2000 ms timer then wakes 40 times
        // before it is due.
        if (impl_->blocked) wait = std::min(wait, kBlockedRecheckMs);
        wait = std::max(wait, kShortestSleepMs);
    }
    // The start of this wait; timerWoke subtracts the time since then from the remaining delay,
    // but only for a counting wait.
    timer.waitFrom = clock.now();
    // The callback holds only a weak reference to the store's alive flag, so a wake after the
    // store has gone or cleared the flag does nothing.
    timer.queued = clock.add(wait, [this, key, alive = std::weak_ptr<bool>(impl_->alive)] {
        auto live = alive.lock();
        if (live && *live) timerWoke(key);
    });
}

void GameObjectStore::timerWoke(std::uint64_t key) {
    auto found = impl_->timers.find(key);
    if (found == impl_->timers.end()) return;
    Impl::Timer& timer = found->second;
    timer.queued = 0;
    // Example: 2 s added while blocked. Every 50 ms recheck during blocking subtracts nothing;
    // after unblocking, 40 counting waits of 50 ms bring 2000 down to 0.
    if (timer.counting) timer.remainingMs -= environment().timers->now() - timer.waitFrom;
    if (timer.remainingMs > 0) {
        scheduleTimer(key);
        return;
    }
    // Due: timers are one-shot.
    const NodeId owner = timer.node;
    const std::int32_t parameter = timer.parameter;
    impl_->timers.erase(found);
    // The due key leaves the owner's index, and an emptied list is dropped so a later cancelTimers
    // for that owner returns early.
    if (auto owned = impl_->timersByNode.find(owner); owned != impl_->timersByNode.end()) {
        std::erase(owned->second, key);
        if (owned->second.empty()) impl_->timersByNode.erase(owned);
    }
    ObjectNode* target = node(owner);
    // A timer whose owner has been destroyed is consumed without an event.
    if (!target || !target->isLiveGameObject()) return;
    // The event has no source, carries the timer type, and passes the parameter as its int value.
    if (Result<void> queued = queueEvent(handleOf(owner), JavaValue(), event_type::kTimer, parameter); !queued) {
        environment().say("error", "Java timer: " + queued.error().message());
        return;
    }
    // Queued events are delivered right away. A handler failing there is reported with the "Java
    // timer" label, as the failing-handler test shows by a message starting "Java timer: ".
    dispatchQueuedEventsCooperative(1000, "Java timer");
}

// ---------------------------------------------------------------- callbacks

Result<void> GameObjectStore::registerCallback(const JavaValue& handle, std::int32_t kind) {
    ObjectNode* owner = TRY(gameObjectOf(handle));
    // Kinds other than control and animate succeed silently without registering anything, once the
    // handle has been checked as a game object.
    if (kind != callback_kind::kControl && kind != callback_kind::kAnimate) return {};
    // try_emplace keeps an owner's first position, so registering a second kind, or the same kind
    // again, does not move the owner in callbackOrder.
    auto [entry, added] = impl_->callbacks.try_emplace(owner->id);
    if (added) impl_->callbackOrder.push_back(owner->id);
    (kind == callback_kind::kControl ? entry->second.control : entry->second.animate) = true;
    return {};
}

// An owner with no entry, or an unknown kind, is a no-op. Once neither kind remains, the owner
// leaves both the map and the order list, so re-registering later puts it at the end.
Result<void> GameObjectStore::unregisterCallback(const JavaValue& handle, std::int32_t kind) {
    ObjectNode* owner = TRY(gameObjectOf(handle));
    auto entry = impl_->callbacks.find(owner->id);
    if (entry == impl_->callbacks.end()) return {};
    if (kind == callback_kind::kControl) entry->second.control = false;
    if (kind == callback_kind::kAnimate) entry->second.animate = false;
    if (!entry->second.control && !entry->second.animate) {
        impl_->callbacks.erase(entry);
        std::erase(impl_->callbackOrder, owner->id);
    }
    return {};
}

// Removes both kinds at once; an owner that had none is left as it was.
Result<void> GameObjectStore::unregisterCallbacks(const JavaValue& handle) {
    ObjectNode* owner = TRY(gameObjectOf(handle));
    if (impl_->callbacks.erase(owner->id)) std::erase(impl_->callbackOrder, owner->id);
    return {};
}

// The state of one animate run: the steps still to take.
struct GameObjectStore::AnimateRun {
    // Fixed when the run starts: an owner registered during the run waits for the next run, while
    // removals are re-checked at each step.
    std::vector<std::pair<NodeId, std::int32_t>> steps;
    std::size_t next = 0;
    double seconds = 0;
    StoreReport report;
    std::function<void()> done;
};

// Returns false and does nothing while a run is still going, while execution is blocked, or after
// disposal. In those cases lastAnimateAt stays as it was and done is not called.
bool GameObjectStore::animateCallbacks(StoreReport report, std::function<void()> done) {
    if (animating_ || executionBlocked() || disposed_) return false;
    const double now = environment().timers ? environment().timers->now() : 0;
    // The step is the real gap, clamped to between 0 and 0.1 s, or 0.05 s on the first run. Gaps
    // of 30 ms and 5000 ms give 0.03 and 0.1, which shows in the test trace "c50;a;c30;a;c100;a;".
    const double seconds =
        impl_->lastAnimateAt ? std::clamp((now - *impl_->lastAnimateAt) / 1000.0, 0.0, 0.1) : 0.05;
    // Recorded when the run starts, so the next run measures from here even if this run waits.
    impl_->lastAnimateAt = now;
    auto run = std::make_shared<AnimateRun>();
    run->seconds = seconds;
    run->report = std::move(report);
    run->done = std::move(done);
    // Each owner contributes its control step before its animate step, and owners come in
    // registration order.
    for (NodeId id : impl_->callbackOrder) {
        const Impl::Callbacks& kinds = impl_->callbacks[id];
        if (kinds.control) run->steps.emplace_back(id, callback_kind::kControl);
        if (kinds.animate) run->steps.emplace_back(id, callback_kind::kAnimate);
    }
    animating_ = true;
    animateNext(run);
    return true;
}

// Takes the next step of a run; each call is awaited before the next starts.
void GameObjectStore::animateNext(std::shared_ptr<AnimateRun> run) {
    // Calls that end at once are taken one after another in this loop; the function returns as
    // soon as one call waits.
    while (run->next < run->steps.size()) {
        // If blocking starts or the store is disposed mid-run, the rest of the steps are dropped,
        // but the run still ends below and done is still called.
        if (executionBlocked() || disposed_) break;
        const auto [id, kind] = run->steps[run->next++];
        auto registered = impl_->callbacks.find(id);
        ObjectNode* owner = node(id);
        if (registered == impl_->callbacks.end() || !owner || !owner->isLiveGameObject()) continue;
        // The kind is checked again because an earlier step may have unregistered it or stopped it
        // by failing.
        const bool wanted = kind == callback_kind::kControl ? registered->second.control : registered->second.animate;
        if (!wanted) continue;
        const char* method = kind == callback_kind::kControl ? "control" : "animate";
        std::vector<JavaValue> arguments;
        // Only control receives the step, as a float of seconds; animate takes no arguments.
        if (kind == callback_kind::kControl) arguments.push_back(JavaValue::floating(static_cast<float>(run->seconds)));
        const std::string className = simpleClassName(owner->className->text);
        // The call may end at once (its completion runs before invokeAsync
        // returns) or after a wait; in the second case the completion takes
        // the run on.
        struct Call {
            bool finished = false;
            bool waiting = false;
        };
        auto call = std::make_shared<Call>();
        auto completion = [this, run, id, kind, method, className, call,
                           alive = std::weak_ptr<bool>(impl_->alive)](Result<JavaValue> result) {
            auto live = alive.lock();
            if (!live || !*live) return;
            // A failure disables only that kind for the owner; the run goes on with the next step.
            if (!result) stopCallback(*run, id, kind, className, method, result.error().message());
            call->finished = true;
            if (call->waiting) animateNext(run);
        };
        Result<void> started = runtime_.invokeAsync(handleOf(id), method, std::move(arguments), completion);
        // A call that cannot start is handled like a failed one: the kind is stopped, it is
        // reported, and the run moves on.
        if (!started) {
            stopCallback(*run, id, kind, className, method, started.error().message());
            continue;
        }
        if (call->finished) continue;
        call->waiting = true;
        return;
    }
    // Reached when every step is taken or the loop broke early, so a run always ends by clearing
    // animating_ and calling done.
    animating_ = false;
    if (run->done) run->done();
}

// Clears the kind, drops the owner entirely when no kind remains, and reports at level "error" as
// "Class.method: message". For example, a failing animate on Fragile gives "Fragile.animate: ...".
void GameObjectStore::stopCallback(AnimateRun& run, NodeId id, std::int32_t kind,
                                   const std::string& className, const char* method, const std::string& message) {
    if (auto entry = impl_->callbacks.find(id); entry != impl_->callbacks.end()) {
        (kind == callback_kind::kControl ? entry->second.control : entry->second.animate) = false;
        if (!entry->second.control && !entry->second.animate) {
            impl_->callbacks.erase(entry);
            std::erase(impl_->callbackOrder, id);
        }
    }
    if (run.report) run.report("error", std::format("{}.{}: {}", className, method, message));
}

// ---------------------------------------------------------------- triggers

namespace {

// A sphere is tested by its radius and a box by its half extents, both around centre; sphere tells
// which one applies.
struct TriggerVolume {
    geometry::Vec3 centre;
    bool sphere = true;
    double radius = 0;
    geometry::Vec3 half;
};

// A missing index or a value that is not a finite number gives nullopt, so a bad item makes the
// whole volume invalid.
std::optional<double> itemNumber(const std::vector<std::string_view>& items, std::size_t index) {
    if (index >= items.size()) return std::nullopt;
    const double value = java::compareNumber(JavaValue::text(std::string(items[index])));
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Strips leading and trailing whitespace; chars are cast to unsigned char so that isspace gets a
// valid argument.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Params are comma-separated. Items 0 to 2 are the centre, item 6 names the shape, and items 3 to
// 5 are not read. "10,0,0,0,0,0,sphere,2" gives a sphere at (10,0,0) with radius 2, and "box"
// needs three half extents in items 7 to 9.
std::optional<TriggerVolume> triggerVolume(const std::optional<std::string>& params) {
    if (!params) return std::nullopt;
    std::vector<std::string_view> items;
    std::string_view rest = *params;
    // Text without a comma gives one item, and a trailing comma gives an empty last item.
    while (true) {
        const std::size_t comma = rest.find(',');
        items.push_back(trimmed(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // Fewer than seven items means the object is not a trigger.
    if (items.size() < 7) return std::nullopt;
    TriggerVolume volume;
    const auto x = itemNumber(items, 0), y = itemNumber(items, 1), z = itemNumber(items, 2);
    if (!x || !y || !z) return std::nullopt;
    volume.centre = {*x, *y, *z};
    if (items[6] == "sphere") {
        const auto radius = itemNumber(items, 7);
        if (!radius) return std::nullopt;
        volume.radius = *radius;
        return volume;
    }
    if (items[6] == "box") {
        const auto hx = itemNumber(items, 7), hy = itemNumber(items, 8), hz = itemNumber(items, 9);
        if (!hx || !hy || !hz) return std::nullopt;
        volume.sphere = false;
        volume.half = {*hx, *hy, *hz};
        return volume;
    }
    return std::nullopt;
}

bool inside(const TriggerVolume& volume, const geometry::Vec3& p) {
    const double dx = p.x - volume.centre.x, dy = p.y - volume.centre.y, dz = p.z - volume.centre.z;
    // Both tests include the boundary. With box half extents (1,5,1), x = 0.9 is inside and x =
    // 1.1 is outside; with radius 3, x = 2.9 is inside and x = 3.1 is outside.
    if (volume.sphere) return dx * dx + dy * dy + dz * dz <= volume.radius * volume.radius;
    return std::abs(dx) <= volume.half.x && std::abs(dy) <= volume.half.y && std::abs(dz) <= volume.half.z;
}

}  // namespace

// Compares one object's position with every trigger volume and queues entering or leaving events
// only where its inside state has changed. It does nothing for a handle that is not a live game
// object.
void GameObjectStore::updateTriggerContacts(const JavaValue& gameRef) {
    ObjectNode* object = nodeOf(gameRef);
    if (!object || !object->isLiveGameObject()) return;
    {
        // This block closes the store operation before the queued events are dispatched below.
        StoreOperation operation(*impl_);
        const NodeId objectId = object->id;
        const geometry::Vec3 position = object->gameObject->position;
        // Every watched object of a subscription to entering or leaving is a trigger.
        std::set<NodeId> triggers;
        for (const auto& [handler, list] : impl_->subscriptions) {
            for (const Impl::Subscription& subscription : list) {
                // One subscription to either the entering or the leaving type is enough to make
                // its watched object a trigger; the set removes duplicate triggers.
                if (subscription.type & (event_type::kTriggerEntered | event_type::kTriggerLeft)) {
                    triggers.insert(subscription.watched);
                }
            }
        }
        for (NodeId triggerId : triggers) {
            ObjectNode* trigger = node(triggerId);
            if (!trigger || !trigger->isLiveGameObject()) continue;
            const std::optional<TriggerVolume> volume = triggerVolume(trigger->params);
            // A trigger whose params do not parse into a volume is skipped, so no event is queued
            // for it and its stored state is left unchanged.
            if (!volume) continue;
            const bool now = inside(*volume, position);
            // State is kept per trigger and object pair and starts as false. A first check that
            // finds the object outside therefore queues nothing, and a first check that finds it
            // inside queues entering.
            bool& was = impl_->triggerStates[{triggerId, objectId}];
            if (now == was) continue;
            was = now;
            const std::uint32_t resourceId = node(objectId) ? node(objectId)->resourceId : 0;
            // The trigger is the event's target, the moving object is its source, and the text is
            // the object's resource id.
            Result<void> queued = queueEvent(handleOf(triggerId), handleOf(objectId),
                                             now ? event_type::kTriggerEntered : event_type::kTriggerLeft,
                                             std::to_string(resourceId));
            // A failure to queue is reported, and the remaining triggers are still checked.
            if (!queued) environment().say("error", "Java trigger: " + queued.error().message());
        }
    }
    // Dispatch runs even when nothing was queued.
    dispatchQueuedEventsCooperative();
}

}  // namespace velk::script
