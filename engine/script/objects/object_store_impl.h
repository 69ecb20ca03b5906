// The store's private state, shared by the files that implement it
// (object_store.cpp: nodes and the tree; object_events.cpp: events,
// subscriptions and commands; object_time.cpp: timers, callbacks, triggers).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/script/java/java_value.h"
#include "engine/script/natives/timer_queue.h"
#include "engine/script/objects/object_store.h"

namespace velk::script {

struct GameObjectStore::Impl {
    // The handle a node was last bound to. Held weakly (the cell, its kind,
    // type and marks, so that the value can be rebuilt while the cell lives),
    // and strongly as well while the node is a live game object.
    struct Handle {
        java::Cell* cell = nullptr;
        java::PayloadKind kind = java::PayloadKind::Null;
        java::Symbol type = nullptr;
        java::CellRef<java::ValueMarks> marks;
        java::JavaValue strong;
    };

    struct Subscription {
        NodeId watched = 0;
        std::uint32_t type = 0;
        std::int32_t alias = 0;
        std::optional<std::string> message;
        std::optional<std::string> method;
    };

    struct PendingEvent {
        java::JavaValue receiver;
        NodeId receiverNode = 0;
        std::int32_t type = 0;
        java::JavaValue source;  // a handle, or a null GameRef
        EventPayload payload;
        std::optional<std::string> method;
    };

    struct Timer {
        NodeId node = 0;
        double remainingMs = 0;
        std::int32_t parameter = 0;
        TimerId queued = 0;
        bool counting = false;  // the current wait counts towards the delay
        double waitFrom = 0;
    };

    struct Callbacks {
        bool control = false;
        bool animate = false;
    };

    explicit Impl(GameObjectStore& owner) : store(owner) {}

    GameObjectStore& store;
    // Set false when the store goes away: late completions do nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // ---- handles ----
    std::unordered_map<java::Cell*, NodeId> nodeByCell;
    std::unordered_map<NodeId, Handle> handleByNode;
    // Nodes whose handle the collector freed, to look at once the store is
    // not in the middle of an operation.
    std::vector<NodeId> orphans;
    // Values whose release waits until no reference into the maps is held.
    std::vector<java::JavaValue> graveyard;
    // Records of destroyed or renewed nodes, kept until the operation ends
    // so that a caller's pointer stays valid while it runs.
    std::vector<std::unique_ptr<ObjectNode>> deadNodes;
    int busy = 0;

    NodeId nextNodeId = 1;
    std::uint32_t nextGameObjectId = resource_range::kGameObjects;
    std::uint32_t nextCloneId = resource_range::kClones;
    // Resource ids the store handed out (game objects, render instances,
    // clones, boxes) -> node.
    std::unordered_map<std::uint32_t, NodeId> byResourceId;
    std::unordered_map<std::uint32_t, NodeId> clones;  // clone resource id -> node
    // Re-mounted packs: normalised pack path -> slot, and back.
    std::unordered_map<std::string, std::uint32_t> savedSlots, trackSlots;
    std::vector<std::string> savedPacks, trackPacks;

    std::map<std::uint64_t, std::function<void(ObjectNode&)>> destroyListeners;
    std::map<std::uint64_t, std::function<void(ObjectNode&)>> visualListeners;
    std::uint64_t nextListener = 1;

    // ---- events ----
    std::deque<PendingEvent> pending;
    // Per subscribing object, newest first.
    std::map<NodeId, std::list<Subscription>> subscriptions;
    // Per watched node, how many subscriptions of each subscriber watch it.
    std::unordered_map<NodeId, std::map<NodeId, std::size_t>> watchers;
    std::map<std::string, std::map<std::uint64_t, CommandHook>, std::less<>> commandHooks;
    std::uint64_t nextHook = 1;
    CommandHook commandHandler;
    // Per node, the most recent command of each word, most recent last.
    std::unordered_map<NodeId, std::vector<std::pair<std::string, std::string>>> lastCommands;

    // ---- time ----
    std::function<bool()> blocked;
    std::unordered_map<std::uint64_t, Timer> timers;
    std::unordered_map<NodeId, std::vector<std::uint64_t>> timersByNode;
    std::uint64_t nextTimer = 1;
    std::vector<NodeId> callbackOrder;  // registration order
    std::unordered_map<NodeId, Callbacks> callbacks;
    std::optional<double> lastAnimateAt;
    // (trigger node, object node) -> inside at the last test.
    std::map<std::pair<NodeId, NodeId>, bool> triggerStates;

    // ---- helpers shared by the files ----

    // Drops everything that refers to a node (its clone entry, subscriptions
    // of and on it, callbacks, timers, trigger states, commands).
    void forgetReferences(NodeId id);
    void cancelTimers(NodeId id);
    // Takes the front event; its receiver when it is delivered, nothing when it is dropped.
    std::optional<java::JavaValue> takeDeliverable(PendingEvent& event);
    void releaseLater(java::JavaValue value) { graveyard.push_back(std::move(value)); }
    // Runs after every public operation: releases the graveyard and looks
    // at nodes whose handle was freed meanwhile.
    void settle();
};

// Marks the store busy for the length of a public operation; settles at the end.
class StoreOperation {
public:
    explicit StoreOperation(GameObjectStore::Impl& impl) : impl_(impl) { ++impl_.busy; }
    ~StoreOperation() {
        if (--impl_.busy == 0) impl_.settle();
    }
    StoreOperation(const StoreOperation&) = delete;
    StoreOperation& operator=(const StoreOperation&) = delete;

private:
    GameObjectStore::Impl& impl_;
};

// The payload cell a handle value is known by; null for values that cannot be handles.
java::Cell* handleCell(const java::JavaValue& value);
// The type name a failure shows for a value.
std::string valueTypeName(const java::JavaValue& value);

}  // namespace velk::script
