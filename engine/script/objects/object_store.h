// The object store: the engine side of the scripts' world tree.
//
// Scripts reach engine objects through handle objects (ResourceRef and its
// subclasses GameRef, RenderRef, ..., and the GameType classes). A handle
// that touches a native gets a node here; a node that is a game object
// also has a pose, an event mask and flags, receives events, and may have
// subscriptions, timers and per-frame callbacks. Render instances and
// physics boxes (engine/script/render) are nodes of the same tree.
//
// Object lifetime: the store keeps the handle object of a live game object
// alive (it is in the world tree until destroy). Every other handle is held
// weakly: the store watches its payload cell and, when the collector frees
// it, forgets the handle; a node that is not in the tree goes with it, a node
// in the tree stays and gets a fresh handle object when a script walks to it.
//
// Events: queued on a receiver's game object, copied to the subscribers that
// watch it, and delivered by one of two dispatchers that share a flag against
// re-entry: synchronously (each delivery runs to its end), or cooperatively
// (each delivery starts when the previous one has waited or ended).
//
// Time: timers run on the class runtime's TimerQueue and count only the time
// during which script execution is not blocked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/base/result.h"
#include "engine/data/resource_store.h"
#include "engine/script/java/java_collector.h"
#include "engine/script/java/java_value.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/natives/timer_queue.h"
#include "engine/script/objects/object_node.h"
#include "engine/script/objects/resource_scripts.h"

namespace velk::script {

class JavaRuntime;

// The payload of an event: a text (commands and most events), an int
// (timers), or a script value (the Hotkey object of a hotkey event).
using EventPayload = std::variant<std::string, std::int32_t, java::JavaValue>;

// A command as the hooks and the engine's command handler see it.
struct CommandEvent {
    ObjectNode& node;             // the receiver's node
    const java::JavaValue& receiver;
    const java::JavaValue& source;
    std::int32_t type = 0;
    std::string_view text;
    std::vector<std::string_view> words;  // the text split at white space
};
// A failing hook or handler fails the queueEvent that ran it.
using CommandHook = std::function<Result<void>(const CommandEvent&)>;

// A getInfo query as the readers other rooms install see it.
struct InfoQuery {
    ObjectNode& node;
    const java::JavaValue& handle;
    std::int32_t query = 0;
    const java::JavaValue& argument;
};
// A reader answers with a value, with nothing (not its query: the next rule
// applies), or fails.
using InfoReader = std::function<Result<std::optional<java::JavaValue>>(const InfoQuery&)>;
struct InfoReaders {
    InfoReader partCompatibility;  // queries 71 and 72 (the flag of the part rules is query == 71)
    InfoReader resourceSize;     // query 11: largest mesh extent in cm, 1 .. 10000
    InfoReader traffic;          // any query, before the table
    InfoReader objectCategory;   // query 7 (0 when none)
    InfoReader inputAxis;        // query 25: the axis the argument names, rounded (0 when none)
    InfoReader removal;          // query 41 (-1 when none)
    InfoReader renderCount;      // query 48 (0 when none)
    InfoReader driveType;        // query 52 (0 when none)
    InfoReader partCategory;     // query 55 (0 when none)
};

// How the store reports: level and message, as the script console takes them.
using StoreReport = std::function<void(std::string_view level, std::string message)>;

struct ObjectStoreStats {
    std::size_t nodes = 0;
    std::size_t liveGameObjects = 0;
    std::size_t callbackOwners = 0;
    std::size_t animateCallbacks = 0;
    std::size_t timers = 0;
    std::size_t subscriptionOwners = 0;
    std::size_t subscriptions = 0;
    std::size_t pendingEvents = 0;
};

struct ObjectStoreOptions {
    // The resource a handle number stands for (the handles of resource
    // literals); nothing when it stands for none.
    std::function<std::optional<ResourceLocation>(std::int32_t handle)> resourceOfHandle;
    // Resource scripts; without a loader resources have no script classes.
    ResourceScriptLoader* scripts = nullptr;
    // Configures an object from a configuration file (parts, cars and
    // unscripted objects); left unset until the car assembly is connected.
    std::function<Result<void>(ObjectNode& node, const java::JavaValue& object, const std::string& configFile)>
        configure;
};

class GameObjectStore : private java::CellSideTable {
public:
    using ListenerId = std::uint64_t;

    // The runtime (its environment: console, clock, resource store, file
    // fetcher) outlives the store.
    GameObjectStore(JavaRuntime& runtime, ObjectStoreOptions options = {});
    ~GameObjectStore() override;
    GameObjectStore(const GameObjectStore&) = delete;
    GameObjectStore& operator=(const GameObjectStore&) = delete;

    JavaRuntime& runtime() { return runtime_; }
    // Expires when the store goes away: callbacks that may arrive later check it.
    std::weak_ptr<const bool> lifetime() const;
    NativeEnvironment& environment();
    ObjectStoreOptions& options() { return options_; }

    // ---- nodes and handles ----

    // The live (not destroyed) node of a handle value, or null.
    ObjectNode* nodeOf(const java::JavaValue& handle);
    // Whether the handle's node was destroyed (a destroyed node answers as absent).
    bool wasDestroyed(const java::JavaValue& handle) const;
    // The live node of an id, or null.
    ObjectNode* node(NodeId id);
    const ObjectNode* node(NodeId id) const;
    // The handle's node, made when it has none ("ResourceRef has no native
    // handle: {type}" for a value that cannot be a handle: a number, text or null).
    Result<ObjectNode*> ensureNode(const java::JavaValue& handle);
    // A fresh record for the handle: it takes over the handle's node id (a
    // new id when it had none) and children; the old record's parent link is
    // dropped. Game objects, render instances and boxes start this way.
    Result<ObjectNode*> renewNode(const java::JavaValue& handle);
    // A new node (a new id, no children) for the handle, which stops standing
    // for its earlier node; that node stays as it is.
    Result<ObjectNode*> freshNode(const java::JavaValue& handle);
    // Makes the handle stand for an existing node.
    void bind(const java::JavaValue& handle, NodeId id);
    // The script value of a node: its handle object, or a fresh handle object
    // of the node's class when the old one is gone; null for no node.
    java::JavaValue handleOf(NodeId id);
    // The live node with this resource id, or null.
    ObjectNode* getByResourceId(std::uint32_t resourceId);
    // Makes getByResourceId find the node by its resource id at once (ids the
    // store hands out: game objects, render instances, boxes).
    void indexResourceId(ObjectNode& node);
    // Records the node as a clone (its resource id is from the clone range).
    void registerClone(ObjectNode& node);
    // The live clone with this resource id, or null.
    ObjectNode* liveClone(std::uint32_t resourceId);
    // Every live node, by id.
    const std::map<NodeId, std::unique_ptr<ObjectNode>>& nodes() const { return nodes_; }

    // ---- ids ----

    // The next id of the game object range (render instances take theirs here too).
    std::uint32_t nextGameObjectId();
    // The next id of the clone range.
    std::uint32_t nextCloneId();
    // The id of a (pack, id) resource re-mounted from saved data or the
    // catalogue: 0x50000000 + slot * 65536 + low 16 bits of id. Fails "Saved
    // resource pack ID space exhausted" when a 4097th pack would need a slot.
    Result<std::uint32_t> remountSavedResource(std::string_view pack, std::uint32_t id);
    // The same for track packs (0x60000000 + slot * 65536 + id); "Track
    // resource pack ID space exhausted".
    Result<std::uint32_t> trackResourceId(std::string_view pack, std::uint32_t id);
    // The pack and id behind a re-mounted or track range id.
    std::optional<ResourceLocation> remountedResource(std::uint32_t resourceId) const;
    // The resource a handle number stands for: a re-mounted or track range
    // id, or what the options' resolver knows; nothing otherwise.
    std::optional<ResourceLocation> resourceOfHandle(std::int32_t handle) const;
    // The resource a node's type stands for: the identity of its type id,
    // else its pack and the low 16 bits of the type id; nothing without either.
    std::optional<ResourceLocation> typeResource(const ObjectNode& node) const;
    // The next value of the pose revision counter shared by all objects.
    std::uint64_t nextPoseRevision() { return ++poseRevision_; }

    // ---- the tree ----

    // Fails "Resource object parent cycle" when the parent is the node or
    // one of its descendants; a null parent makes a root.
    Result<void> setParent(ObjectNode& node, ObjectNode* parent);
    // Raises the visual revision of the node and all its ancestors, and
    // tells the visual listeners that the node changed.
    void touchVisual(ObjectNode& node);
    // Destroys a node: listeners first, then its clone entry, its
    // subscriptions, the subscriptions that watch it, callbacks and timers;
    // it leaves its parent, its children become roots, it is marked destroyed.
    void destroy(ObjectNode& node);
    // Told of every node about to be destroyed (render instances and boxes
    // leave the scene).
    ListenerId addDestroyListener(std::function<void(ObjectNode&)> listener);
    void removeDestroyListener(ListenerId id);
    // Told of a node after its place in the tree or its look changed (a new
    // parent, its parent destroyed, its mesh scale or replacements), so that
    // what shows it can follow. Not told of the parent a node left: nothing
    // else under that parent moved.
    ListenerId addVisualListener(std::function<void(ObjectNode&)> listener);
    void removeVisualListener(ListenerId id);

    // ---- game objects ----

    // Makes the receiver's game object: the receiver must be a script object
    // without one, the type id a whole number >= 0 (the messages of
    // GameType.createNativeInstance). Reports "GameType instance #...".
    Result<ObjectNode*> createGameObject(const java::JavaValue& receiver, const java::JavaValue& parent,
                                         double typeId, std::optional<std::string> params,
                                         std::optional<std::string> alias);
    // Makes a node a live game object: a state of its own, resource type 1,
    // and its handle kept alive (it is in the world until destroyed).
    void makeGameObject(ObjectNode& node);
    // The handle's game object ("GameRef has no game object: {type}").
    Result<ObjectNode*> gameObjectOf(const java::JavaValue& handle);

    // ---- events ----

    // Queues an event on the receiver's game object and copies it to every
    // subscriber watching it.
    Result<void> queueEvent(const java::JavaValue& receiver, const java::JavaValue& source, std::int32_t type,
                            EventPayload payload);
    // GameRef.queueEvent with a text: a command (type 16) runs the engine's
    // command table, the hooks and the command handler first.
    Result<void> queueCommand(const java::JavaValue& receiver, const java::JavaValue& source, std::int32_t type,
                              std::string text);
    // An int event of the hotkey type (0x100000) on the receiver.
    Result<void> queueHotkey(const java::JavaValue& receiver, std::int32_t hotkey);
    // A hotkey event whose argument is the script's Hotkey object.
    Result<void> queueHotkey(const java::JavaValue& receiver, const java::JavaValue& hotkey);
    // Delivers queued events synchronously; more than `limit` deliveries fail
    // "Java event dispatch limit exceeded" (the rest stays queued). Nothing
    // while a dispatch is running.
    Result<void> dispatchQueuedEvents(std::size_t limit = 1000);
    // Delivers queued events as asynchronous calls that take turns; failures
    // are reported "{label}: {message}". `done` runs when every delivery has
    // started (at once when a dispatch is already running).
    void dispatchQueuedEventsCooperative(std::size_t limit = 1000, std::string label = "Java input",
                                         std::function<void()> done = {});
    bool dispatching() const { return dispatching_; }
    std::size_t pendingEvents() const;

    // ---- subscriptions, callbacks, timers ----

    Result<void> addNotification(const java::JavaValue& handler, const java::JavaValue& watched, std::uint32_t type,
                                 std::int32_t alias, std::optional<std::string> message,
                                 std::optional<std::string> method);
    Result<void> removeNotification(const java::JavaValue& handler, const java::JavaValue& watched,
                                    std::uint32_t type);
    Result<void> registerCallback(const java::JavaValue& handle, std::int32_t kind);
    Result<void> unregisterCallback(const java::JavaValue& handle, std::int32_t kind);
    Result<void> unregisterCallbacks(const java::JavaValue& handle);
    // "Invalid Java timer delay: {delay}" for a negative or not finite delay.
    Result<void> addTimer(const java::JavaValue& handle, double seconds, std::int32_t parameter);
    Result<void> removeAllTimers(const java::JavaValue& handle);

    // The per-frame run: control(step) and animate() of every object with
    // callbacks, one after the other. False (and `done` not called) when the
    // previous run is still going or execution is blocked.
    bool animateCallbacks(StoreReport report, std::function<void()> done = {});
    bool animating() const { return animating_; }

    // Tests the object's position against every trigger volume, queues the
    // entered and left events and dispatches them cooperatively.
    void updateTriggerContacts(const java::JavaValue& gameRef);

    // Script execution counts as blocked while the predicate says so (a scene
    // or the loading dialog is up): timers stand still, callbacks wait.
    void setExecutionBlocked(std::function<bool()> predicate);
    bool executionBlocked() const;

    // ---- commands ----

    // Runs `hook` for every command whose first word is `word`; the result
    // removes the hook again.
    std::function<void()> onCommand(std::string word, CommandHook hook);
    // The engine's handler for commands of later rooms (cameras, driving),
    // run after the command table and the hooks.
    void setCommandHandler(CommandHook handler);
    // The most recent command text of a word on the handle's node.
    std::optional<std::string> lastCommand(const java::JavaValue& handle, std::string_view word);
    // The most recent command text among several words.
    std::optional<std::string> latestCommand(const java::JavaValue& handle, std::span<const std::string_view> words);

    // ---- getInfo ----

    InfoReaders& infoReaders() { return infoReaders_; }

    ObjectStoreStats runtimeStats() const;

    // Clears the turn chain, clones, timers, the pending queue, subscriptions,
    // trigger states, callbacks, saved resource ids and hooks. Later calls
    // find an empty store.
    void dispose();
    bool disposed() const { return disposed_; }

private:
public:
    struct Impl;

private:
    friend struct Impl;
    void forget(java::Cell* cell) override;
    void raiseVisualRevisions(ObjectNode& start);
    Result<void> applyEngineCommand(ObjectNode& target, std::string_view text,
                                    const std::vector<std::string_view>& words);
    void scheduleTimer(std::uint64_t key);
    void timerWoke(std::uint64_t key);
    struct AnimateRun;
    void animateNext(std::shared_ptr<AnimateRun> run);
    void stopCallback(AnimateRun& run, NodeId id, std::int32_t kind, const std::string& className,
                      const char* method, const std::string& message);

    JavaRuntime& runtime_;
    ObjectStoreOptions options_;
    std::unique_ptr<Impl> impl_;
    std::map<NodeId, std::unique_ptr<ObjectNode>> nodes_;
    InfoReaders infoReaders_;
    std::uint64_t poseRevision_ = 0;
    bool dispatching_ = false;
    bool animating_ = false;
    bool disposed_ = false;
};

}  // namespace velk::script
