// Events of the object store: queueing, subscriptions, commands and the two
// dispatchers.
#include <algorithm>
#include <cmath>
#include <format>

#include "engine/script/java_runtime.h"
#include "engine/script/objects/object_store.h"
#include "engine/script/objects/object_store_impl.h"

namespace velk::script {

using java::JavaValue;

namespace {

// The number of distinct command words remembered per object; at this count the oldest word is
// forgotten.
constexpr std::size_t kKeptCommandWords = 64;

// A null typed as GameRef, so a handler's source argument keeps its type when there is no source.
JavaValue nullGameRef() { return JavaValue::null(java::intern("GameRef")); }

// Turns a payload into the handler's third argument: text becomes a string value, a script value
// passes through unchanged, and anything else is read as an int32.
JavaValue payloadValue(const EventPayload& payload) {
    if (const auto* text = std::get_if<std::string>(&payload)) return JavaValue::text(*text);
    if (const auto* value = std::get_if<JavaValue>(&payload)) return *value;
    return JavaValue::integer(std::get<std::int32_t>(payload));
}

// The text form kept in an object's event history; a script value is recorded by its type name
// only.
std::string payloadText(const EventPayload& payload) {
    if (const auto* text = std::get_if<std::string>(&payload)) return *text;
    if (const auto* value = std::get_if<JavaValue>(&payload)) return valueTypeName(*value);
    return std::to_string(std::get<std::int32_t>(payload));
}

// Runs of whitespace separate words, so leading, trailing or repeated spaces produce no empty
// words; " a  b " yields ["a", "b"]. The views point into the text, which must outlive them.
std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        const std::size_t start = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (at > start) words.push_back(text.substr(start, at - start));
    }
    return words;
}

// A command word as a number: not a number when it spells none.
double wordNumber(std::string_view word) { return java::compareNumber(JavaValue::text(std::string(word))); }

}  // namespace

// ---------------------------------------------------------------- queueing

Result<void> GameObjectStore::queueEvent(const JavaValue& receiver, const JavaValue& source, std::int32_t type,
                                         EventPayload payload) {
    // Fails when the receiver has no game object, before anything is recorded or queued.
    ObjectNode* target = TRY(gameObjectOf(receiver));
    StoreOperation operation(*impl_);
    std::vector<DeliveredEvent>& kept = target->gameObject->events;
    // The history holds at most kKeptEvents entries, and the oldest is dropped first.
    if (kept.size() >= GameObjectState::kKeptEvents) kept.erase(kept.begin());
    // A null or unknown source is recorded as id 0.
    const ObjectNode* sourceNode = source.isNull() ? nullptr : nodeOf(source);
    kept.push_back(DeliveredEvent{type, payloadText(payload), sourceNode ? sourceNode->id : 0});

    const NodeId watchedId = target->id;
    // The receiver's own copy is queued before any subscriber's copy, so it is dispatched first.
    // Its empty method name means handleEvent.
    impl_->pending.push_back(
        Impl::PendingEvent{receiver, watchedId, type, source.isNull() ? nullGameRef() : source, payload, std::nullopt});

    // watchers maps a watched id to each handler's count of subscriptions on it.
    auto watchers = impl_->watchers.find(watchedId);
    if (watchers == impl_->watchers.end()) return {};
    // Subscribers in a stable order; their lists may change below.
    std::vector<NodeId> handlers;
    // The handler ids are copied because one-shot subscriptions below erase entries from this same
    // map.
    for (const auto& [handler, count] : watchers->second) handlers.push_back(handler);
    for (NodeId handler : handlers) {
        auto list = impl_->subscriptions.find(handler);
        if (list == impl_->subscriptions.end()) continue;
        for (auto it = list->second.begin(); it != list->second.end();) {
            const Impl::Subscription& subscription = *it;
            // A subscription matches when it watches this object and, ignoring kOnce, shares a bit
            // with the event type; kOnce|0x4 matches types 0x4 and 0x6 but not 0x2.
            if (subscription.watched != watchedId ||
                (subscription.type & ~event_type::kOnce & static_cast<std::uint32_t>(type)) == 0) {
                ++it;
                continue;
            }
            // The low 28 bits of the alias replace the delivered type, and zero keeps the
            // original; the high bits hold flags such as kAliasMessage.
            const std::int32_t aliasType = subscription.alias & 0x0FFFFFFF;
            EventPayload delivered = payload;
            // With kAliasMessage the payload becomes the stored message, or empty text when there
            // is none.
            if (subscription.alias & event_type::kAliasMessage) delivered = subscription.message.value_or("");
            // The real source is passed only with kPassSource and a non-null source; otherwise the
            // handler sees the watched object's handle.
            const bool passSource = (subscription.type & event_type::kPassSource) && !source.isNull();
            impl_->pending.push_back(Impl::PendingEvent{handleOf(handler), handler, aliasType ? aliasType : type,
                                                        passSource ? source : handleOf(watchedId),
                                                        std::move(delivered), subscription.method});
            // A one-shot subscription is erased after its first match, and the handler's watcher
            // count drops with it.
            if (subscription.type & event_type::kOnce) {
                auto count = impl_->watchers[watchedId].find(handler);
                if (count != impl_->watchers[watchedId].end() && --count->second == 0) {
                    impl_->watchers[watchedId].erase(count);
                }
                it = list->second.erase(it);
            } else {
                ++it;
            }
        }
        // Empty lists are erased so that a failed lookup always means no subscriptions.
        if (list->second.empty()) impl_->subscriptions.erase(list);
    }
    // Once no handler watches this object any more, its watcher entry goes too.
    if (auto left = impl_->watchers.find(watchedId); left != impl_->watchers.end() && left->second.empty()) {
        impl_->watchers.erase(left);
    }
    return {};
}

// Hotkeys are ordinary events with no source; the key is either a number or a script value.
Result<void> GameObjectStore::queueHotkey(const JavaValue& receiver, std::int32_t hotkey) {
    return queueEvent(receiver, JavaValue(), event_type::kHotkey, hotkey);
}

Result<void> GameObjectStore::queueHotkey(const JavaValue& receiver, const JavaValue& hotkey) {
    return queueEvent(receiver, JavaValue(), event_type::kHotkey, hotkey);
}

Result<void> GameObjectStore::queueCommand(const JavaValue& receiver, const JavaValue& source, std::int32_t type,
                                           std::string text) {
    // Commands to a destroyed object are ignored without error.
    if (wasDestroyed(receiver)) return {};
    // Types other than kCommand skip the hooks, the history and the engine table, and are only
    // queued.
    if (type != event_type::kCommand) return queueEvent(receiver, source, type, std::move(text));
    ObjectNode* target = nodeOf(receiver);
    if (!target) return fail("GameRef has no game object: " + valueTypeName(receiver));
    StoreOperation operation(*impl_);
    const NodeId id = target->id;
    const std::vector<std::string_view> words = splitWords(text);
    // The first word keys the hooks and the history; empty text gives an empty word.
    const std::string word = words.empty() ? std::string() : std::string(words.front());

    // The most recent command of each word, most recent last.
    auto& recent = impl_->lastCommands[id];
    // Each word is kept once, with the most recent at the back: with [a, b], the command "a x"
    // leaves [b, a].
    std::erase_if(recent, [&](const auto& entry) { return entry.first == word; });
    if (recent.size() >= kKeptCommandWords) recent.erase(recent.begin());
    recent.emplace_back(word, text);

    CommandEvent event{*target, receiver, source, type, text, words};
    if (auto hooks = impl_->commandHooks.find(word); hooks != impl_->commandHooks.end()) {
        std::vector<CommandHook> run;
        // Hooks are copied first so that a hook which removes itself through onCommand's remover
        // does not break the iteration. The first hook that fails ends the command, and the event
        // is not queued.
        for (const auto& [key, hook] : hooks->second) run.push_back(hook);
        for (const CommandHook& hook : run) TRY(hook(event));
    }
    // The node is looked up again by id because a hook may have destroyed it.
    target = node(id);
    if (target && target->isGameObject()) TRY(applyEngineCommand(*target, text, words));
    if (impl_->commandHandler) {
        target = node(id);
        if (!target) return {};
        CommandEvent handled{*target, receiver, source, type, text, words};
        TRY(impl_->commandHandler(handled));
    }
    // After the hooks, the engine table and the handler have run, the command is queued like any
    // other event.
    return queueEvent(receiver, source, type, std::move(text));
}

// The engine's own command table.
Result<void> GameObjectStore::applyEngineCommand(ObjectNode& target, std::string_view text,
                                                 const std::vector<std::string_view>& words) {
    GameObjectState& state = *target.gameObject;
    const std::string_view word = words.empty() ? std::string_view() : words.front();
    // The id is the third word for corpse and the second for renderinstance. It must lie in
    // 1..4294967295, and NaN fails both comparisons. Only a render instance gets the flag.
    if (word == "corpse" || word == "renderinstance") {
        const std::size_t at = word == "corpse" ? 2 : 1;
        if (words.size() <= at) return {};
        const double id = wordNumber(words[at]);
        if (!(id > 0) || !(id <= 4294967295.0)) return {};
        ObjectNode* instance = getByResourceId(static_cast<std::uint32_t>(id));
        if (instance && instance->resourceType == resource_type::kRenderInstance) instance->nativeVehicleDriver = true;
        return {};
    }
    if (word == "render" || word == "hide") {
        state.cameraRendering = word == "render";
        return {};
    }
    // Exactly one numeric argument is needed. The truncated value gives the horn index from its
    // low two bits, so 6 gives index 2 and -2 also gives 2, while 0 turns the input off. The
    // revision is bumped even when the values repeat.
    if (word == "sethorn") {
        const double n = words.size() == 2 ? wordNumber(words[1]) : NAN;
        if (!std::isfinite(n)) return fail(std::format("Invalid horn command: {}", text));
        const std::int32_t whole = java::toInt32(std::trunc(n));
        state.hornIndex = whole & 3;
        state.hornInput = whole != 0;
        ++state.hornCommandRevision;
        return {};
    }
    if (word == "setsteer") {
        const double x = words.size() == 2 ? wordNumber(words[1]) : NAN;
        if (!std::isfinite(x)) return fail(std::format("Invalid steering command: {}", text));
        // Steering is clamped, so "setsteer 3" stores 1.0.
        state.steeringInput = std::clamp(x, -1.0, 1.0);
        return {};
    }
    if (word == "filter") {
        // The command needs exactly two arguments: any finite filter key, and a mode of 0, 1 or 2.
        const double n = words.size() == 3 ? wordNumber(words[1]) : NAN;
        const double m = words.size() == 3 ? wordNumber(words[2]) : NAN;
        if (!std::isfinite(n) || !(m == 0 || m == 1 || m == 2)) {
            return fail(std::format("Invalid render filter command: {}", text));
        }
        state.renderFilters[java::toInt32(n)] = static_cast<std::int32_t>(m);
        return {};
    }
    // Words outside this table are left for hooks, the handler and the queued event.
    return {};
}

// ---------------------------------------------------------------- dispatching

namespace {

// Handlers receive (source, type, payload) in that order; the source is moved out of the event.
std::vector<JavaValue> eventArguments(GameObjectStore::Impl::PendingEvent& event) {
    std::vector<JavaValue> arguments;
    arguments.reserve(3);
    arguments.push_back(std::move(event.source));
    arguments.push_back(JavaValue::integer(event.type));
    arguments.push_back(payloadValue(event.payload));
    return arguments;
}

}  // namespace

// The next event to deliver: its receiver (the game object's script
// instance), or nothing for an event dropped because its receiver is gone or
// does not take that type.
std::optional<JavaValue> GameObjectStore::Impl::takeDeliverable(PendingEvent& event) {
    // Always pops the front event. A dropped event releases its receiver and source through
    // releaseLater instead of dispatching them.
    event = std::move(pending.front());
    pending.pop_front();
    ObjectNode* receiver = store.node(event.receiverNode);
    // With mask 0x3, an event of type 0x4 is dropped here.
    if (!receiver || !receiver->isLiveGameObject() || (receiver->gameObject->eventMask & event.type) == 0) {
        releaseLater(std::move(event.receiver));
        releaseLater(std::move(event.source));
        return std::nullopt;
    }
    // The receiver is handed out as a fresh handle of its node.
    return store.handleOf(event.receiverNode);
}

Result<void> GameObjectStore::dispatchQueuedEvents(std::size_t limit) {
    // A nested call from inside a handler returns at once. The outer loop still delivers anything
    // the handler queued, because it runs until the queue is empty.
    if (dispatching_) return {};
    dispatching_ = true;
    StoreOperation operation(*impl_);
    std::size_t delivered = 0;
    Result<void> outcome;
    while (!impl_->pending.empty()) {
        Impl::PendingEvent event;
        std::optional<JavaValue> receiver = impl_->takeDeliverable(event);
        if (!receiver) continue;
        // Only delivered events count toward the limit, and dropped ones do not. With a limit of 0
        // the first deliverable event fails the call.
        if (delivered >= limit) {
            // The event goes back to the front: nothing is lost.
            impl_->pending.push_front(std::move(event));
            outcome = fail("Java event dispatch limit exceeded");
            break;
        }
        ++delivered;
        // A subscription with a method name calls that method; every other event goes to
        // handleEvent.
        const std::string method = event.method.value_or("handleEvent");
        Result<JavaValue> result = runtime_.invoke(*receiver, method, eventArguments(event));
        impl_->releaseLater(std::move(event.receiver));
        // The first failing handler ends dispatch; the events after it stay queued.
        if (!result) {
            outcome = std::unexpected(std::move(result).error());
            break;
        }
    }
    // The flag is cleared on every path, since the loop only exits through its condition or a
    // break.
    dispatching_ = false;
    return outcome;
}

void GameObjectStore::dispatchQueuedEventsCooperative(std::size_t limit, std::string label,
                                                      std::function<void()> done) {
    // done still runs when a dispatch is already in progress, so callers are always answered.
    if (dispatching_) {
        if (done) done();
        return;
    }
    dispatching_ = true;
    {
        StoreOperation operation(*impl_);
        std::size_t delivered = 0;
        // Each delivery runs until its handler waits or ends before the
        // next one starts: handlers take turns.
        while (!impl_->pending.empty() && !disposed_) {
            Impl::PendingEvent event;
            std::optional<JavaValue> receiver = impl_->takeDeliverable(event);
            if (!receiver) continue;
            if (delivered >= limit) {
                impl_->pending.push_front(std::move(event));
                // Errors here are reported through environment().say rather than returned, and the
                // remaining events stay queued.
                environment().say("error", label + ": Java event dispatch limit exceeded");
                break;
            }
            ++delivered;
            const std::string method = event.method.value_or("handleEvent");
            // The report holds a weak flag and reports only while the store is still alive, so a
            // result arriving later does not reach a dead store.
            auto report = [alive = std::weak_ptr<bool>(impl_->alive), this, label](Result<JavaValue> result) {
                auto live = alive.lock();
                if (!result && live && *live) environment().say("error", label + ": " + result.error().message());
            };
            Result<void> started = runtime_.invokeAsync(*receiver, method, eventArguments(event), report);
            impl_->releaseLater(std::move(event.receiver));
            // A handler that fails to start is reported, and dispatch moves on to the next event.
            if (!started) environment().say("error", label + ": " + started.error().message());
        }
    }
    dispatching_ = false;
    // done runs after the flag is cleared, so it may start another dispatch.
    if (done) done();
}

// ---------------------------------------------------------------- subscriptions

Result<void> GameObjectStore::addNotification(const JavaValue& handler, const JavaValue& watched, std::uint32_t type,
                                              std::int32_t alias, std::optional<std::string> message,
                                              std::optional<std::string> method) {
    // A null watched object makes this a no-op; a watched object without a node is an error.
    if (watched.isNull()) return {};
    ObjectNode* owner = TRY(gameObjectOf(handler));
    ObjectNode* target = nodeOf(watched);
    if (!target) return fail("ResourceRef has no native handle: " + valueTypeName(watched));
    StoreOperation operation(*impl_);
    auto& list = impl_->subscriptions[owner->id];
    const std::size_t before = list.size();
    // A subscription with the same watched object and exact type is replaced, and the new one goes
    // to the front. The watcher count rises only when nothing was replaced, so it tracks the
    // number of subscriptions.
    list.remove_if([&](const Impl::Subscription& s) { return s.watched == target->id && s.type == type; });
    const bool replaced = list.size() != before;
    list.push_front(Impl::Subscription{target->id, type, alias, std::move(message), std::move(method)});
    if (!replaced) ++impl_->watchers[target->id][owner->id];
    return {};
}

Result<void> GameObjectStore::removeNotification(const JavaValue& handler, const JavaValue& watched,
                                                 std::uint32_t type) {
    if (watched.isNull()) return {};
    ObjectNode* owner = TRY(gameObjectOf(handler));
    ObjectNode* target = nodeOf(watched);
    if (!target) return {};
    StoreOperation operation(*impl_);
    auto list = impl_->subscriptions.find(owner->id);
    if (list == impl_->subscriptions.end()) return {};
    const std::size_t before = list->second.size();
    list->second.remove_if([&](const Impl::Subscription& s) { return s.watched == target->id && s.type == type; });
    const std::size_t removed = before - list->second.size();
    if (list->second.empty()) impl_->subscriptions.erase(list);
    if (removed) {
        auto& counts = impl_->watchers[target->id];
        if (auto count = counts.find(owner->id); count != counts.end()) {
            // The subtraction is capped at the count, so it never drops below zero.
            count->second -= std::min(count->second, removed);
            if (count->second == 0) counts.erase(count);
        }
        if (counts.empty()) impl_->watchers.erase(target->id);
    }
    return {};
}

// ---------------------------------------------------------------- commands

std::function<void()> GameObjectStore::onCommand(std::string word, CommandHook hook) {
    // Keys only increase, so each remover erases exactly its own hook.
    const std::uint64_t key = impl_->nextHook++;
    impl_->commandHooks[word].emplace(key, std::move(hook));
    // The remover does nothing once the store is gone or the hook is already removed, so calling
    // it again is harmless.
    return [alive = std::weak_ptr<bool>(impl_->alive), this, word, key] {
        auto live = alive.lock();
        if (!live || !*live) return;
        auto hooks = impl_->commandHooks.find(word);
        if (hooks == impl_->commandHooks.end()) return;
        hooks->second.erase(key);
        if (hooks->second.empty()) impl_->commandHooks.erase(hooks);
    };
}

// There is one handler; setting a new one replaces the old.
void GameObjectStore::setCommandHandler(CommandHook handler) { impl_->commandHandler = std::move(handler); }

std::optional<std::string> GameObjectStore::lastCommand(const JavaValue& handle, std::string_view word) {
    const std::string_view words[] = {word};
    return latestCommand(handle, words);
}

std::optional<std::string> GameObjectStore::latestCommand(const JavaValue& handle,
                                                          std::span<const std::string_view> words) {
    const ObjectNode* target = nodeOf(handle);
    if (!target) return std::nullopt;
    auto recent = impl_->lastCommands.find(target->id);
    if (recent == impl_->lastCommands.end()) return std::nullopt;
    // Searches newest to oldest and returns the full text of the first command whose word is any
    // of the given words.
    for (auto it = recent->second.rbegin(); it != recent->second.rend(); ++it) {
        if (std::ranges::find(words, std::string_view(it->first)) != words.end()) return it->second;
    }
    return std::nullopt;
}

}  // namespace velk::script
