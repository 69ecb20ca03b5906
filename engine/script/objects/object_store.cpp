// The object store's nodes: handles, ids, the tree, destroy, game objects,
// statistics and disposal.
#include "engine/script/objects/object_store.h"

#include <algorithm>
#include <cmath>
#include <format>

#include "engine/data/game_path.h"
#include "engine/script/java_runtime.h"
#include "engine/script/natives/script_threads.h"
#include "engine/script/objects/object_store_impl.h"

namespace velk::script {

using java::JavaValue;

// Returns the text after the last dot, or the whole name when there is no dot. For example,
// "a.b.Car" gives "Car" and "Car" stays "Car". Nodes take their default alias from this.
std::string simpleClassName(std::string_view fullName) {
    const std::size_t dot = fullName.rfind('.');
    return std::string(dot == std::string_view::npos ? fullName : fullName.substr(dot + 1));
}

// The payload cell is what identifies a handle in the store: nodeByCell, handleByNode and the
// collector's watch list are all keyed by it. A value without one cannot be bound to a node.
java::Cell* handleCell(const JavaValue& value) { return structuredCell(value); }

// Used only in failure messages, so a null value still gets a readable name.
std::string valueTypeName(const JavaValue& value) { return value.type() ? value.type()->text : "null"; }

namespace {

// The class a handle stands for: an object's class, else the resource handle class.
java::Symbol handleClass(const JavaValue& value) {
    if (const java::JavaObject* object = value.object()) return object->className;
    return java::intern("java.util.resource.ResourceRef");
}

}  // namespace

// ---------------------------------------------------------------- lifetime

GameObjectStore::GameObjectStore(JavaRuntime& runtime, ObjectStoreOptions options)
    : runtime_(runtime), options_(std::move(options)), impl_(std::make_unique<Impl>(*this)) {
    // Registering as a side table is what makes the collector call forget() when a watched cell is
    // freed. The destructor unregisters before it clears the maps that forget() reads.
    java::cellCollector().addSideTable(this);
}

GameObjectStore::~GameObjectStore() {
    // dispose() returns at once if it already ran, so an explicit dispose before destruction is
    // harmless.
    dispose();
    *impl_->alive = false;
    // After this, freed cells no longer reach forget(), so the maps can be emptied without
    // callbacks landing in them.
    java::cellCollector().removeSideTable(this);
    // The nodes' handles go last, with the side table no longer listening.
    auto handles = std::move(impl_->handleByNode);
    // A moved-from map is valid but not guaranteed empty, so it is cleared explicitly; the moved
    // entries die when `handles` leaves scope.
    impl_->handleByNode.clear();
    impl_->nodeByCell.clear();
}

NativeEnvironment& GameObjectStore::environment() { return runtime_.environment(); }

// Callers keep the weak pointer and lock it before touching the store. It reads false or fails to
// lock once the destructor has run.
std::weak_ptr<const bool> GameObjectStore::lifetime() const { return impl_->alive; }

// The collector calls this for every freed cell the store watches. The cell's mapping always goes.
// The node is orphaned only when that cell was still the node's current handle; a node that has
// since bound another handle keeps it.
void GameObjectStore::forget(java::Cell* cell) {
    auto found = impl_->nodeByCell.find(cell);
    if (found == impl_->nodeByCell.end()) return;
    const NodeId id = found->second;
    impl_->nodeByCell.erase(found);
    auto handle = impl_->handleByNode.find(id);
    if (handle != impl_->handleByNode.end() && handle->second.cell == cell) {
        // The strong reference is null here: a live game object holds its
        // handle, so the collector cannot have freed it.
        impl_->handleByNode.erase(handle);
        impl_->orphans.push_back(id);
    }
    // busy is nonzero inside a StoreOperation, which deals with the orphans when it finishes. Only
    // when no operation is open does forget() open and close one itself.
    if (impl_->busy == 0 && !impl_->orphans.empty()) {
        // Freed between operations (by the collector or a count): look now.
        StoreOperation operation(*impl_);
    }
}

// The loop repeats because freeing dead records and released values, or destroying an orphan, can
// free more cells. Those cells re-enter forget() and add new orphans or dead nodes. Raising busy
// keeps those nested forget() calls from opening operations of their own.
void GameObjectStore::Impl::settle() {
    ++busy;
    while (!graveyard.empty() || !orphans.empty() || !deadNodes.empty()) {
        {
            // Move, then clear: items pushed while the moved batch is being freed land in an empty
            // container and are picked up on the next pass. The batch is freed at the end of the
            // inner block.
            auto released = std::move(graveyard);
            graveyard.clear();
            auto records = std::move(deadNodes);
            deadNodes.clear();
        }
        auto lost = std::move(orphans);
        orphans.clear();
        for (NodeId id : lost) {
            ObjectNode* node = store.node(id);
            // Skips nodes destroyed meanwhile (node() answers null) and nodes that got a handle
            // again since they were orphaned, for example through handleOf.
            if (!node || handleByNode.contains(id)) continue;
            // A node in the world tree, a game object or a scene object stays
            // without its handle; a loose resource reference goes with it.
            const bool kept = node->isGameObject() || node->parent != 0 || !node->children.empty() ||
                              node->resourceType == resource_type::kRenderInstance ||
                              node->resourceType == resource_type::kPhysicsBox;
            // destroy() may queue further dead records and released values; the surrounding while
            // loop sees them.
            if (!kept) store.destroy(*node);
        }
    }
    --busy;
}

// ---------------------------------------------------------------- nodes

ObjectNode* GameObjectStore::node(NodeId id) {
    auto found = nodes_.find(id);
    // Destroyed records answer exactly like unknown ids, so callers need only a null check.
    return found == nodes_.end() || found->second->destroyed ? nullptr : found->second.get();
}

const ObjectNode* GameObjectStore::node(NodeId id) const {
    auto found = nodes_.find(id);
    return found == nodes_.end() || found->second->destroyed ? nullptr : found->second.get();
}

// True only when the handle was bound and its id no longer has a live node. A handle that was
// never bound answers false. destroy() leaves nodeByCell alone, so this distinction survives.
bool GameObjectStore::wasDestroyed(const JavaValue& handle) const {
    java::Cell* cell = handleCell(handle);
    if (!cell) return false;
    auto found = impl_->nodeByCell.find(cell);
    return found != impl_->nodeByCell.end() && !node(found->second);
}

// Null for values without a cell, unbound handles and destroyed nodes alike.
ObjectNode* GameObjectStore::nodeOf(const JavaValue& handle) {
    java::Cell* cell = handleCell(handle);
    if (!cell) return nullptr;
    auto found = impl_->nodeByCell.find(cell);
    return found == impl_->nodeByCell.end() ? nullptr : node(found->second);
}

// Binding does several things in turn. If the cell stood for another node and was that node's
// current handle, the node loses its handle entry and becomes an orphan. The cell is then mapped
// to id and watched. An existing handle entry with a cell is left untouched, so the node's earlier
// handle stays its script value.
void GameObjectStore::bind(const JavaValue& handle, NodeId id) {
    java::Cell* cell = handleCell(handle);
    ObjectNode* target = node(id);
    if (!cell || !target) return;
    StoreOperation operation(*impl_);
    if (auto old = impl_->nodeByCell.find(cell); old != impl_->nodeByCell.end() && old->second != id) {
        auto oldHandle = impl_->handleByNode.find(old->second);
        if (oldHandle != impl_->handleByNode.end() && oldHandle->second.cell == cell) {
            impl_->releaseLater(std::move(oldHandle->second.strong));
            impl_->handleByNode.erase(oldHandle);
            impl_->orphans.push_back(old->second);
        }
    }
    impl_->nodeByCell[cell] = id;
    java::cellCollector().watch(cell);
    // The node keeps the handle it has while that lives: the script object
    // of a game object stays its script instance when another handle binds.
    auto [entry, added] = impl_->handleByNode.try_emplace(id);
    // A new entry from try_emplace, or one whose cell is null, gets filled from this handle.
    if (!added && entry->second.cell) return;
    entry->second.cell = cell;
    entry->second.kind = handle.kind();
    entry->second.type = handle.type();
    entry->second.marks = java::CellRef<java::ValueMarks>(handle.marks());
    // Only live game objects hold their handle strongly; every other node holds it through the
    // watched cell alone.
    if (target->isLiveGameObject()) entry->second.strong = handle;
}

Result<ObjectNode*> GameObjectStore::ensureNode(const JavaValue& handle) {
    // A destroyed node counts as none, so its handle gets a new node with a new id.
    if (ObjectNode* existing = nodeOf(handle)) return existing;
    return freshNode(handle);
}

// The new id comes from nextNodeId. The class comes from the handle, with the alias as the simple
// class name. bind() detaches the handle from any earlier node, which becomes an orphan if the
// handle was its current one.
Result<ObjectNode*> GameObjectStore::freshNode(const JavaValue& handle) {
    if (!handleCell(handle)) return fail("ResourceRef has no native handle: " + valueTypeName(handle));
    StoreOperation operation(*impl_);
    auto made = std::make_unique<ObjectNode>();
    made->id = impl_->nextNodeId++;
    made->className = handleClass(handle);
    made->alias = simpleClassName(made->className->text);
    ObjectNode* fresh = made.get();
    nodes_[fresh->id] = std::move(made);
    bind(handle, fresh->id);
    return fresh;
}

// The children keep their parent field, which holds the same id and so now resolves to the fresh
// record. The fresh record starts with parent 0, a root. Any byResourceId entry for the old
// record's resource id is removed. touchVisual then tells the listeners of the new record.
Result<ObjectNode*> GameObjectStore::renewNode(const JavaValue& handle) {
    if (!handleCell(handle)) return fail("ResourceRef has no native handle: " + valueTypeName(handle));
    StoreOperation operation(*impl_);
    ObjectNode* old = nodeOf(handle);
    auto made = std::make_unique<ObjectNode>();
    made->className = handleClass(handle);
    made->alias = simpleClassName(made->className->text);
    if (old) {
        made->id = old->id;
        made->children = std::move(old->children);
        if (ObjectNode* parent = node(old->parent)) std::erase(parent->children, old->id);
        if (old->resourceId && impl_->byResourceId.contains(old->resourceId)) impl_->byResourceId.erase(old->resourceId);
    } else {
        made->id = impl_->nextNodeId++;
    }
    ObjectNode* fresh = made.get();
    auto& slot = nodes_[fresh->id];
    // The old record is not freed here but queued in deadNodes, so pointers such as `old` stay
    // valid until the operation settles.
    if (slot) impl_->deadNodes.push_back(std::move(slot));
    slot = std::move(made);
    // The old record's handle entry stays; it now stands for the fresh record.
    bind(handle, fresh->id);
    touchVisual(*fresh);
    return fresh;
}

// A strong value is returned as is. Otherwise the value is rebuilt from the stored cell, kind,
// type and marks, so scripts see the same object. Only when no entry remains is a new object made
// and bound.
JavaValue GameObjectStore::handleOf(NodeId id) {
    ObjectNode* target = node(id);
    // A typed null, so scripts see a ResourceRef null rather than an untyped one.
    if (!target) return JavaValue::null(java::intern("ResourceRef"));
    if (auto found = impl_->handleByNode.find(id); found != impl_->handleByNode.end() && found->second.cell) {
        const Impl::Handle& handle = found->second;
        if (!handle.strong.isNull()) return handle.strong;
        JavaValue value = JavaValue::cell(handle.type, handle.kind, handle.cell);
        if (handle.marks) value.setMarks(handle.marks.get());
        return value;
    }
    // The handle object is gone: a fresh one of the node's class stands for it.
    JavaValue fresh = JavaValue::object(new java::JavaObject(target->className));
    bind(fresh, id);
    return fresh;
}

// The index is tried first, but its entry counts only if that node still carries the resource id.
// Otherwise every record is scanned: a game object wins at once, else the first match in ascending
// node id order. Resource id 0 never matches.
ObjectNode* GameObjectStore::getByResourceId(std::uint32_t resourceId) {
    if (resourceId == 0) return nullptr;
    if (auto found = impl_->byResourceId.find(resourceId); found != impl_->byResourceId.end()) {
        if (ObjectNode* owner = node(found->second); owner && owner->resourceId == resourceId) return owner;
    }
    ObjectNode* match = nullptr;
    for (auto& [id, candidate] : nodes_) {
        if (candidate->destroyed || candidate->resourceId != resourceId) continue;
        if (candidate->isGameObject()) return candidate.get();
        if (!match) match = candidate.get();
    }
    return match;
}

void GameObjectStore::indexResourceId(ObjectNode& target) {
    // Nodes with resource id 0 are never indexed.
    if (target.resourceId) impl_->byResourceId[target.resourceId] = target.id;
}

void GameObjectStore::registerClone(ObjectNode& target) {
    // A later clone with the same resource id replaces the earlier entry.
    impl_->clones[target.resourceId] = target.id;
    indexResourceId(target);
}

ObjectNode* GameObjectStore::liveClone(std::uint32_t resourceId) {
    auto found = impl_->clones.find(resourceId);
    if (found == impl_->clones.end()) return nullptr;
    ObjectNode* clone = node(found->second);
    // The entry may be stale, since resource ids can change, so the node's current id is checked.
    return clone && clone->resourceId == resourceId ? clone : nullptr;
}

// ---------------------------------------------------------------- ids

std::uint32_t GameObjectStore::nextGameObjectId() { return impl_->nextGameObjectId++; }
std::uint32_t GameObjectStore::nextCloneId() { return impl_->nextCloneId++; }

namespace {

// The key is the normalized pack path, falling back to the pack as given, so two spellings of one
// pack share a slot. packs keeps the first spelling, in order of arrival. For example, with base
// 0x60000000 and firstSlot 1, the first pack and id 0x12345 give 0x60000000 + 1 * 65536 + 0x2345 =
// 0x60012345; bits above 16 of id are dropped.
Result<std::uint32_t> slotId(std::unordered_map<std::string, std::uint32_t>& slots, std::vector<std::string>& packs,
                             std::string_view pack, std::uint32_t base, std::uint32_t firstSlot, std::uint32_t id,
                             const char* exhausted) {
    std::string key = normalizePackPath(pack).value_or(std::string(pack));
    auto found = slots.find(key);
    if (found == slots.end()) {
        // At most resource_range::kSlots packs per table; a known pack still resolves after the
        // limit is reached.
        if (packs.size() >= resource_range::kSlots) return fail(exhausted);
        found = slots.emplace(key, firstSlot + static_cast<std::uint32_t>(packs.size())).first;
        packs.push_back(std::string(pack));
    }
    return base + found->second * 65536u + (id & 0xFFFFu);
}

}  // namespace

// Saved slots start at 0, so the first pack's ids begin at kRemounted itself.
Result<std::uint32_t> GameObjectStore::remountSavedResource(std::string_view pack, std::uint32_t id) {
    return slotId(impl_->savedSlots, impl_->savedPacks, pack, resource_range::kRemounted, 0, id,
                  "Saved resource pack ID space exhausted");
}

Result<std::uint32_t> GameObjectStore::trackResourceId(std::string_view pack, std::uint32_t id) {
    // Track slots count from 1: 0x60000000 + id itself names the textures
    // bound at run time.
    return slotId(impl_->trackSlots, impl_->trackPacks, pack, resource_range::kTracks, 1, id,
                  "Track resource pack ID space exhausted");
}

// The slot is taken from bits 16 to 27. Saved ids index savedPacks directly by slot. Track ids
// below kTracks + 65536 belong to no pack. For example, 0x60012345 gives index (0x12345 >> 16) - 1
// = 0, the first track pack, with low 0x2345.
std::optional<ResourceLocation> GameObjectStore::remountedResource(std::uint32_t resourceId) const {
    const std::uint32_t slot = (resourceId >> 16) & 0x0FFFu;
    const std::uint32_t low = resourceId & 0xFFFFu;
    if (resourceId >= resource_range::kRemounted && resourceId < resource_range::kTracks) {
        if (slot < impl_->savedPacks.size()) return ResourceLocation{impl_->savedPacks[slot], low};
        return std::nullopt;
    }
    if (resourceId >= resource_range::kTracks + 65536u) {
        const std::uint32_t index = ((resourceId - resource_range::kTracks) >> 16) - 1;
        if (index < impl_->trackPacks.size()) return ResourceLocation{impl_->trackPacks[index], low};
    }
    return std::nullopt;
}

std::optional<ResourceLocation> GameObjectStore::resourceOfHandle(std::int32_t handle) const {
    // Negative handles become large unsigned values; they resolve only if they fall into a range,
    // else the resolver decides.
    if (auto remounted = remountedResource(static_cast<std::uint32_t>(handle))) return remounted;
    if (options_.resourceOfHandle) return options_.resourceOfHandle(handle);
    return std::nullopt;
}

std::optional<ResourceLocation> GameObjectStore::typeResource(const ObjectNode& node) const {
    // Type id 0 skips the handle lookup; a node with a pack still falls back to that pack and low
    // 16 bits of 0.
    if (node.typeId != 0) {
        if (auto identity = resourceOfHandle(node.typeId)) return identity;
    }
    if (!node.resourcePack.empty()) {
        return ResourceLocation{node.resourcePack, static_cast<std::uint32_t>(node.typeId) & 0xFFFFu};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the tree

Result<void> GameObjectStore::setParent(ObjectNode& child, ObjectNode* parent) {
    for (ObjectNode* at = parent; at; at = node(at->parent)) {
        if (at == &child) return fail("Resource object parent cycle");
    }
    StoreOperation operation(*impl_);
    if (ObjectNode* old = node(child.parent)) {
        std::erase(old->children, child.id);
        // Only the revisions of the old parent and its ancestors rise; visual listeners are told
        // about the child alone.
        raiseVisualRevisions(*old);
    }
    child.parent = parent ? parent->id : 0;
    if (parent) parent->children.push_back(child.id);
    touchVisual(child);
    return {};
}

void GameObjectStore::raiseVisualRevisions(ObjectNode& start) {
    // Bounded by the node count: the cycle check keeps the tree a tree, but
    // the walk must end even if it were not.
    std::size_t steps = 0;
    // At most nodes_.size() + 1 nodes are raised, ending at a root or a missing parent.
    for (ObjectNode* at = &start; at && steps <= nodes_.size(); at = node(at->parent), ++steps) ++at->visualRevision;
}

void GameObjectStore::touchVisual(ObjectNode& start) {
    raiseVisualRevisions(start);
    if (impl_->visualListeners.empty()) return;
    // A listener may add or remove listeners.
    std::vector<std::function<void(ObjectNode&)>> listeners;
    // The copy is iterated, so listeners added or removed during the calls take effect on the next
    // touch.
    for (auto& [key, listener] : impl_->visualListeners) listeners.push_back(listener);
    const NodeId id = start.id;
    for (auto& listener : listeners) {
        // A listener may have destroyed the node.
        if (ObjectNode* live = node(id)) listener(*live);
    }
}

// Destroy and visual listeners draw ids from one counter, so an id never names both kinds.
GameObjectStore::ListenerId GameObjectStore::addDestroyListener(std::function<void(ObjectNode&)> listener) {
    const ListenerId id = impl_->nextListener++;
    impl_->destroyListeners.emplace(id, std::move(listener));
    return id;
}

void GameObjectStore::removeDestroyListener(ListenerId id) { impl_->destroyListeners.erase(id); }

GameObjectStore::ListenerId GameObjectStore::addVisualListener(std::function<void(ObjectNode&)> listener) {
    const ListenerId id = impl_->nextListener++;
    impl_->visualListeners.emplace(id, std::move(listener));
    return id;
}

void GameObjectStore::removeVisualListener(ListenerId id) { impl_->visualListeners.erase(id); }

// A second call on a destroyed node does nothing. After the listeners run, the node is looked up
// again, since one of them may have destroyed it. The byResourceId entry is erased only when it
// still points to this node, so an entry another node took over is kept.
void GameObjectStore::destroy(ObjectNode& target) {
    if (target.destroyed) return;
    StoreOperation operation(*impl_);
    const NodeId id = target.id;
    // Listeners may look at the node (and the tree) as it was.
    std::vector<std::function<void(ObjectNode&)>> listeners;
    for (auto& [key, listener] : impl_->destroyListeners) listeners.push_back(listener);
    for (auto& listener : listeners) {
        if (ObjectNode* still = node(id)) listener(*still);
    }
    ObjectNode* victim = node(id);
    if (!victim) return;
    impl_->forgetReferences(id);
    if (victim->resourceType == resource_type::kRenderInstance) victim->typeId = 0;
    if (ObjectNode* parent = node(victim->parent)) {
        std::erase(parent->children, id);
        raiseVisualRevisions(*parent);
    }
    victim->parent = 0;
    for (NodeId childId : victim->children) {
        if (ObjectNode* child = node(childId)) {
            child->parent = 0;
            // Each child becomes a root and its listeners are told, since its place in the tree
            // changed.
            touchVisual(*child);
        }
    }
    victim->children.clear();
    victim->destroyed = true;
    if (auto owned = impl_->byResourceId.find(victim->resourceId);
        owned != impl_->byResourceId.end() && owned->second == id) {
        impl_->byResourceId.erase(owned);
    }
    // The handle is forgotten too (a destroyed node answers as absent); the
    // record goes once nothing runs on it.
    if (auto handle = impl_->handleByNode.find(id); handle != impl_->handleByNode.end()) {
        impl_->releaseLater(std::move(handle->second.strong));
        impl_->handleByNode.erase(handle);
    }
    // Handles keep pointing at the destroyed id (which answers as absent),
    // so that commands can tell a destroyed handle from one never used.
    auto record = nodes_.find(id);
    if (record != nodes_.end()) {
        // The record is parked in deadNodes instead of freed, so references held by the running
        // code stay valid until settle().
        impl_->deadNodes.push_back(std::move(record->second));
        nodes_.erase(record);
    }
}

// subscriptions map a handler to the list of what it watches. watchers map a watched id to
// per-handler counts. Removing the node's own subscriptions lowers those counts, erasing counts
// and maps that reach zero. Removing what watches it strips the matching entries from each
// handler's list, and the node's watchers entry is then dropped.
void GameObjectStore::Impl::forgetReferences(NodeId id) {
    std::erase_if(clones, [id](const auto& entry) { return entry.second == id; });
    // Its own subscriptions, and every subscription that watches it.
    if (auto own = subscriptions.find(id); own != subscriptions.end()) {
        for (const Subscription& subscription : own->second) {
            auto watched = watchers.find(subscription.watched);
            if (watched == watchers.end()) continue;
            if (auto count = watched->second.find(id); count != watched->second.end() && --count->second == 0) {
                watched->second.erase(count);
            }
            if (watched->second.empty()) watchers.erase(watched);
        }
        subscriptions.erase(own);
    }
    if (auto watched = watchers.find(id); watched != watchers.end()) {
        for (const auto& [handler, count] : watched->second) {
            auto list = subscriptions.find(handler);
            if (list == subscriptions.end()) continue;
            list->second.remove_if([id](const Subscription& s) { return s.watched == id; });
            if (list->second.empty()) subscriptions.erase(list);
        }
        watchers.erase(watched);
    }
    if (callbacks.erase(id)) std::erase(callbackOrder, id);
    cancelTimers(id);
    // Trigger states are keyed by a pair of ids; a pair naming the node on either side goes.
    std::erase_if(triggerStates, [id](const auto& entry) { return entry.first.first == id || entry.first.second == id; });
    lastCommands.erase(id);
}

// ---------------------------------------------------------------- game objects

Result<ObjectNode*> GameObjectStore::createGameObject(const JavaValue& receiver, const JavaValue& parent,
                                                      double typeId, std::optional<std::string> params,
                                                      std::optional<std::string> alias) {
    const java::JavaObject* object = receiver.object();
    if (!object) return fail("GameType native receiver is not a Java object: " + valueTypeName(receiver));
    if (ObjectNode* existing = nodeOf(receiver); existing && existing->isGameObject()) {
        return fail("GameType native instance already exists: " + object->className->text);
    }
    // For example, 3 passes, while 3.5, -1, infinity and NaN all fail before anything is made.
    if (!std::isfinite(typeId) || typeId < 0 || std::trunc(typeId) != typeId) {
        return fail("Invalid GameType type ID: " + java::formatNumber(typeId));
    }
    StoreOperation operation(*impl_);
    // A parent handle without a live node makes the object a root, as a null parent does.
    ObjectNode* parentNode = parent.isNull() ? nullptr : nodeOf(parent);
    ObjectNode* made = TRY(renewNode(receiver));
    // The receiver's own class replaces the one handleClass gave, and a given alias replaces the
    // simple class name.
    made->className = object->className;
    made->typeId = java::toInt32(typeId);
    made->params = std::move(params);
    if (alias) made->alias = std::move(*alias);
    // Each game object gets a new id from the game object range.
    made->resourceId = nextGameObjectId();
    makeGameObject(*made);
    if (parentNode) TRY(setParent(*made, parentNode));
    environment().say("native", std::format("GameType instance #{}: {} (parent {}, type {})", made->id,
                                            object->className->text,
                                            parentNode ? std::to_string(parentNode->resourceId) : std::string("root"),
                                            made->typeId));
    return made;
}

void GameObjectStore::makeGameObject(ObjectNode& target) {
    // An existing state is kept, so calling this again does not reset a game object.
    if (!target.gameObject) target.gameObject = std::make_unique<GameObjectState>();
    target.resourceType = resource_type::kGameObject;
    indexResourceId(target);
    auto handle = impl_->handleByNode.find(target.id);
    // The handle is made strong only if it is not already, rebuilt from the stored cell; a node
    // without a handle entry holds nothing.
    if (handle != impl_->handleByNode.end() && handle->second.strong.isNull()) {
        JavaValue value = JavaValue::cell(handle->second.type, handle->second.kind, handle->second.cell);
        if (handle->second.marks) value.setMarks(handle->second.marks.get());
        handle->second.strong = std::move(value);
    }
}

Result<ObjectNode*> GameObjectStore::gameObjectOf(const JavaValue& handle) {
    ObjectNode* found = nodeOf(handle);
    // Fails both for handles without a live node and for nodes that are not game objects.
    if (!found || !found->isGameObject()) return fail("GameRef has no game object: " + valueTypeName(handle));
    return found;
}

// ---------------------------------------------------------------- statistics and disposal

ObjectStoreStats GameObjectStore::runtimeStats() const {
    ObjectStoreStats stats;
    // Counts the records in the map, which destroy() removes, plus subscriptions summed over all
    // handlers.
    stats.nodes = nodes_.size();
    for (const auto& [id, node] : nodes_) {
        if (node->isLiveGameObject()) ++stats.liveGameObjects;
    }
    stats.callbackOwners = impl_->callbacks.size();
    for (const auto& [id, kinds] : impl_->callbacks) {
        if (kinds.animate) ++stats.animateCallbacks;
    }
    stats.timers = impl_->timers.size();
    stats.subscriptionOwners = impl_->subscriptions.size();
    for (const auto& [id, list] : impl_->subscriptions) stats.subscriptions += list.size();
    stats.pendingEvents = impl_->pending.size();
    return stats;
}

std::size_t GameObjectStore::pendingEvents() const { return impl_->pending.size(); }

// Runs once; disposed_ stays set, so later calls, including the destructor's, return at once.
// Queued timers are cancelled on the environment's queue when it has one. Node records are not
// destroyed: they stay, but lose their strong handles.
void GameObjectStore::dispose() {
    if (disposed_) return;
    disposed_ = true;
    StoreOperation operation(*impl_);
    for (auto& [key, timer] : impl_->timers) {
        if (environment().timers && timer.queued) environment().timers->cancel(timer.queued);
    }
    impl_->timers.clear();
    impl_->timersByNode.clear();
    // Values leave the tables first, and are released once no table is walked.
    for (Impl::PendingEvent& event : impl_->pending) {
        impl_->releaseLater(std::move(event.receiver));
        impl_->releaseLater(std::move(event.source));
    }
    impl_->pending.clear();
    impl_->subscriptions.clear();
    impl_->watchers.clear();
    impl_->clones.clear();
    impl_->triggerStates.clear();
    impl_->callbacks.clear();
    impl_->callbackOrder.clear();
    impl_->savedSlots.clear();
    impl_->savedPacks.clear();
    impl_->trackSlots.clear();
    impl_->trackPacks.clear();
    impl_->commandHooks.clear();
    impl_->commandHandler = nullptr;
    impl_->lastCommands.clear();
    impl_->destroyListeners.clear();
    impl_->visualListeners.clear();
    impl_->blocked = nullptr;
    // Game objects no longer hold their handles: the runtime's cycles can go.
    for (auto& [id, handle] : impl_->handleByNode) impl_->releaseLater(std::move(handle.strong));
    // The flags are reset so a run cut short by dispose does not leave the store looking busy.
    dispatching_ = false;
    animating_ = false;
}

}  // namespace velk::script
