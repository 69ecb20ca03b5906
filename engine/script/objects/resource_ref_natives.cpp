// The natives of java.util.resource.ResourceRef (and RenderRef.changeResource).
#include <format>

#include "engine/script/java_runtime.h"
#include "engine/script/objects/object_native_support.h"
#include "engine/script/objects/object_store_impl.h"

namespace velk::script::object_natives {

namespace {

// Entry types whose duplicate is a clone with an id of its own.
bool clonesOnDuplicate(std::int32_t type) { return type == 0 || type == 5 || type == 7 || type == 13 || type == 14; }

// An int of the id, with the resource pair attached when the location is known. Callers can then
// treat the int as a resource.
JavaValue carrying(std::uint32_t id, const std::optional<ResourceLocation>& resource) {
    JavaValue value = intValue(static_cast<std::int32_t>(id));
    if (resource) value.setResource(new java::ResourcePair(resource->packPath, resource->id), std::nullopt);
    return value;
}

// Writes a field on the handle's Java object. It converts the value to the field's existing type,
// or adds the field if it is absent, and does nothing for non-objects.
void setObjectField(const JavaValue& handle, std::string_view name, JavaValue value) {
    java::JavaObject* object = handle.object();
    if (!object) return;
    const Symbol field = java::intern(name);
    if (JavaValue* existing = object->find(field)) *existing = java::coerce(std::move(value), existing->type());
    else object->insert(field, std::move(value));
}

// The catalogue's facts about a fresh node's resource, when its pack is read.
void describeFromCatalogue(GameObjectStore& store, ObjectNode& node, const std::optional<ResourceLocation>& location) {
    // No location means no catalogue facts to take.
    if (!location) return;
    if (auto entry = entryIfRead(store, *location)) {
        takeEntry(node, *entry, true, true);
    } else {
        // Not read yet: the pack is known, load() reads the rest.
        node.resourcePack = location->packPath;
    }
}

// The checks run in order: a live clone with this id, then, for a plain int only, a live game
// object with this resource id, then a fresh node. For example, set(77) binds to the ground, and
// set(clone id) binds to the clone.
Result<JavaValue> setById(GameObjectStore& store, const JavaValue& receiver, const JavaValue& argument) {
    const std::int32_t id = java::toInt32(java::arithmeticNumber(argument));
    const std::optional<ResourceLocation> marked = markedResource(store, argument);
    // Node lookups use the unsigned form, so an id in the clone or remount ranges matches however
    // the int was signed.
    const std::uint32_t unsignedId = static_cast<std::uint32_t>(id);
    if (ObjectNode* clone = store.liveClone(unsignedId)) {
        store.bind(receiver, clone->id);
        return voidValue();
    }
    // A value that carries a resource always gets its own node, even if a game object has the same
    // plain id.
    if (!marked && !argument.resourcePair()) {
        if (ObjectNode* object = store.getByResourceId(unsignedId); object && object->isLiveGameObject()) {
            store.bind(receiver, object->id);
            return voidValue();
        }
    }
    // TRY returns freshNode's error to the Java caller before any field is set.
    ObjectNode* fresh = TRY(store.freshNode(receiver));
    fresh->resourceId = unsignedId;
    fresh->typeId = id;
    // A marked resource wins. Otherwise the store works out a location from the bare id.
    const std::optional<ResourceLocation> location = marked ? marked : store.resourceOfHandle(id);
    describeFromCatalogue(store, *fresh, location);
    // A track pack's resource gets a slot-based id. The Java typeID field is updated too, so
    // script code sees the same id as the node.
    if (location && isTrackPack(location->packPath)) {
        const std::uint32_t trackId = TRY(store.trackResourceId(location->packPath, location->id));
        fresh->resourceId = trackId;
        setObjectField(receiver, "typeID", intValue(static_cast<std::int32_t>(trackId)));
    }
    const java::JavaObject* object = receiver.object();
    // Only a GroundRef receiver becomes a game object here. It keeps a catalogue alias if it has
    // one.
    if (object && object->className->text == kGroundRef) {
        // The ground is a live game object of its own.
        if (fresh->alias.empty() || fresh->alias == "GroundRef") fresh->alias = "ground";
        store.makeGameObject(*fresh);
    }
    return voidValue();
}

Result<JavaValue> setByHandle(GameObjectStore& store, NativeCall& call) {
    const JavaValue& other = call.arguments[0];
    // A null source leaves the receiver as it is.
    if (other.isNull()) return voidValue();
    // Another game object is shared, not copied.
    if (ObjectNode* source = store.nodeOf(other); source && source->isGameObject()) {
        store.bind(call.receiver, source->id);
        return voidValue();
    }
    // A resource value without a node stands for its resource as an id does.
    if (!store.nodeOf(other)) return setById(store, call.receiver, other);
    const HandleResource source = resourceOf(store, other);
    // A source node gives its resourceId, which is a clone's own id when it is a clone. Otherwise
    // the type id is used.
    const std::uint32_t resourceId = source.node ? source.node->resourceId : static_cast<std::uint32_t>(source.typeId);
    ObjectNode* fresh = TRY(store.freshNode(call.receiver));
    fresh->resourceId = resourceId;
    fresh->typeId = source.typeId;
    fresh->resourceType = source.type;
    fresh->resourcePack = source.pack;
    fresh->resourceScript = source.script;
    return voidValue();
}

Result<JavaValue> duplicate(GameObjectStore& store, NativeCall& call) {
    // The argument must have a node. Otherwise the call fails with the requireNode error that the
    // tests check.
    ObjectNode* source = TRY(requireNode(store, call.arguments[0]));
    // Copy what the fresh record needs before it replaces anything.
    ObjectNode copy;
    copy.typeId = source->typeId;
    copy.resourceType = source->resourceType;
    copy.resourcePack = source->resourcePack;
    copy.resourceScript = source->resourceScript;
    copy.embeddedBytes = source->embeddedBytes;
    copy.params = source->params;
    copy.alias = source->alias;
    copy.parent = source->parent;
    copy.replacements = source->replacements;
    copy.meshScale = source->meshScale;
    const std::uint32_t sourceResourceId = source->resourceId;
    ObjectNode* fresh = TRY(store.freshNode(call.receiver));
    fresh->typeId = copy.typeId;
    fresh->resourceType = copy.resourceType;
    fresh->resourcePack = std::move(copy.resourcePack);
    fresh->resourceScript = std::move(copy.resourceScript);
    fresh->embeddedBytes = std::move(copy.embeddedBytes);
    fresh->params = std::move(copy.params);
    fresh->alias = std::move(copy.alias);
    fresh->replacements = std::move(copy.replacements);
    fresh->meshScale = copy.meshScale;
    // Cloning types get a new id and are registered, so a later set() with that id finds the clone
    // through liveClone.
    if (clonesOnDuplicate(copy.resourceType)) {
        fresh->resourceId = store.nextCloneId();
        fresh->copiedFromResourceId = sourceResourceId;
        store.registerClone(*fresh);
    } else {
        fresh->resourceId = sourceResourceId;
    }
    // The parent is kept as an id and looked up only now, after the fresh node exists.
    TRY(store.setParent(*fresh, store.node(copy.parent)));
    return voidValue();
}

Result<JavaValue> scaleMesh(GameObjectStore& store, NativeCall& call) {
    ObjectNode* node = TRY(requireNode(store, call.receiver));
    // The scale accumulates. Scaling by 2 twice gives 4, not 2.
    node->meshScale.x *= java::arithmeticNumber(call.arguments[0]);
    node->meshScale.y *= java::arithmeticNumber(call.arguments[1]);
    node->meshScale.z *= java::arithmeticNumber(call.arguments[2]);
    // touchVisual comes after all three axes change, so the new scale takes effect as one change.
    store.touchVisual(*node);
    return voidValue();
}

Result<JavaValue> id(GameObjectStore& store, NativeCall& call) {
    const JavaValue& receiver = call.receiver;
    // A null receiver answers 0 instead of failing.
    if (receiver.isNull()) return intValue(0);
    if (java::ResourcePair* pair = receiver.resourcePair()) {
        // A pair whose value has its own resource id answers that id. Otherwise it answers the
        // pair's id. The pair stays attached, so literal("cars.demo", 5) answers 5 and remains a
        // resource.
        const double number = receiver.resourceId() ? *receiver.resourceId() : pair->id;
        JavaValue value = intValue(java::toInt32(number));
        value.setResource(pair, receiver.resourceId());
        return value;
    }
    ObjectNode* node = store.nodeOf(receiver);
    if (!node) return intValue(0);
    return carrying(node->resourceId, store.typeResource(*node));
}

Result<JavaValue> type(GameObjectStore& store, NativeCall& call) {
    // A node answers its stored type, which stays 0 until set or load reads the entry.
    if (ObjectNode* node = store.nodeOf(call.receiver)) return intValue(node->resourceType);
    const HandleResource resource = resourceOf(store, call.receiver);
    if (resource.location) {
        // Without a node, the answer comes from the catalogue only if the pack has already been
        // read. It never starts a fetch.
        if (auto entry = entryIfRead(store, *resource.location)) return intValue(entry->type);
    }
    return intValue(0);
}

// Makes child handles of the catalogue's child entries, once per node.
void expandChildren(GameObjectStore& store, ObjectNode& node) {
    // Expansion happens at most once per node.
    if (node.childrenExpanded) return;
    const std::optional<ResourceLocation> location = store.typeResource(node);
    // A node with no location has no catalogue children, so it is marked done.
    if (!location) {
        node.childrenExpanded = true;
        return;
    }
    ResourceStore* resources = store.environment().resources;
    // Without a resource store the node is not marked, so a later call tries again.
    if (!resources) return;
    auto entry = catalogueEntry(*resources, *location);
    if (!entry) return;  // a pack not read yet: try again next time
    node.childrenExpanded = true;
    // The pack is read but has no entry, so the node is done and has no children.
    if (!*entry) return;
    const NodeId parentId = node.id;
    for (std::uint32_t childId : (*entry)->children) {
        JavaValue handle = JavaValue::object(new java::JavaObject(java::intern(kResourceRef)));
        auto child = store.ensureNode(handle);
        // The parent is looked up by id after each ensureNode, so no node pointer is held across
        // node creation.
        ObjectNode* parent = store.node(parentId);
        if (!child || !parent) return;
        ObjectNode& made = **child;
        made.typeId = static_cast<std::int32_t>(childId);
        made.resourceId = childId;
        // Children live in their parent's pack. A child whose entry is not read yet keeps only the
        // pack, for load() to fill in.
        if (auto childEntry = entryIfRead(store, ResourceLocation{(*entry)->pack, childId})) {
            takeEntry(made, *childEntry, true, true);
        } else {
            made.resourcePack = (*entry)->pack;
        }
        (void)store.setParent(made, parent);
    }
}

Result<JavaValue> firstChild(GameObjectStore& store, NativeCall& call) {
    ObjectNode* node = TRY(requireNode(store, call.receiver));
    expandChildren(store, *node);
    // The node is looked up again because expandChildren made new nodes.
    node = store.nodeOf(call.receiver);
    if (!node || node->children.empty()) return nullOf("ResourceRef");
    return store.handleOf(node->children.front());
}

Result<JavaValue> nextChild(GameObjectStore& store, NativeCall& call) {
    ObjectNode* node = TRY(requireNode(store, call.receiver));
    ObjectNode* parent = store.node(node->parent);
    if (!parent) return nullOf("ResourceRef");
    auto at = std::find(parent->children.begin(), parent->children.end(), node->id);
    // Null is returned when the node is missing from its parent's list or is the last child.
    if (at == parent->children.end() || ++at == parent->children.end()) return nullOf("ResourceRef");
    return store.handleOf(*at);
}

Result<JavaValue> worldTreeRoot(GameObjectStore& store, NativeCall& call) {
    ObjectNode* at = TRY(requireNode(store, call.receiver));
    // The walk is capped at one more step than there are nodes, so a cycle in the parent links
    // cannot loop forever.
    for (std::size_t steps = 0; at && steps <= store.nodes().size(); at = store.node(at->parent), ++steps) {
        if (at->isGameObject() && (at->gameObject->flags & object_flag::kWorldTreeRoot)) return store.handleOf(at->id);
    }
    return nullOf("GameRef");
}

// isScripted: 0 without a script class, 1 without a class name to test,
// else whether the script class is that class or derives from it.
void isScripted(GameObjectStore& store, NativeCall& call, Finish finish) {
    const HandleResource resource = resourceOf(store, call.receiver);
    std::optional<std::string> wanted;
    if (!call.arguments.empty()) wanted = optionalText(call.arguments[0]);
    const JavaValue receiver = call.receiver;
    // The answer is delivered through finish, sometimes after the script loader calls back. It is
    // 0 with no script class, 1 with no name to test, and otherwise 1 when the name matches the
    // class or an ancestor.
    auto answer = [&store, wanted, finish](const std::string& pack, const std::string& script) {
        if (script.empty()) return finish(intValue(0));
        if (!wanted) return finish(intValue(1));
        // An exact or simple-name match answers without loading the class. For example, "Racer"
        // matches java.game.Racer.
        if (script == *wanted || simpleClassName(script) == *wanted) return finish(intValue(1));
        ResourceScriptLoader* loader = store.options().scripts;
        if (!loader) return finish(intValue(0));
        loader->load(pack, script, [&store, wanted, finish](Result<ResourceScriptClass> loaded) {
            // Loader and lineage failures reach the Java caller as errors, not as 0.
            if (!loaded) return finish(std::unexpected(loaded.error()));
            JavaRuntime& runtime = store.runtime();
            auto lineage = runtime.lineage(java::intern(loaded->className));
            if (!lineage) return finish(std::unexpected(lineage.error()));
            // Each ancestor is compared with the name as the runtime resolves it, and also by
            // simple name.
            const Symbol target = runtime.resolveName(java::intern(*wanted));
            for (Symbol ancestor : *lineage) {
                if (ancestor == target || simpleClassName(ancestor->text) == *wanted) return finish(intValue(1));
            }
            finish(intValue(0));
        });
    };
    // A known script, or a handle with no location, is answered without a lookup.
    if (!resource.script.empty() || !resource.location) return answer(resource.pack, resource.script);
    lookupEntry(store, *resource.location,
        [&store, receiver, answer](Result<std::optional<CatalogueEntry>> entry) {
            // A failed lookup counts as having no script class, so the answer is 0 instead of an
            // error.
            if (!entry) return answer("", "");  // no catalogue entry: no script class
            if (!*entry) return answer("", "");
            // The entry's facts are kept on the receiver's node, if it has one, so later calls
            // need no lookup.
            if (ObjectNode* node = store.nodeOf(receiver)) takeEntry(*node, **entry, !node->isGameObject(), false);
            answer((*entry)->pack, (*entry)->script);
        });
}

void load(GameObjectStore& store, NativeCall& call, Finish finish) {
    // A null receiver loads nothing and succeeds.
    if (call.receiver.isNull()) return finish(voidValue());
    auto node = requireNode(store, call.receiver);
    if (!node) return finish(std::unexpected(node.error()));
    const std::optional<ResourceLocation> location = store.typeResource(**node);
    if (!location) return finish(voidValue());
    // The id is captured for the message, because the node may be gone when the callback runs.
    const std::uint32_t typeId = static_cast<std::uint32_t>((*node)->typeId);
    const JavaValue receiver = call.receiver;
    lookupEntry(store, *location,
        [&store, receiver, finish, typeId, pack = location->packPath](Result<std::optional<CatalogueEntry>> entry) {
            if (!entry) return finish(std::unexpected(entry.error()));
            if (!*entry) return finish(fail(std::format("ResourceRef.load: resource 0x{:x} missing in {}", typeId, pack)));
            // The node is looked up again from the handle when the entry arrives, since the lookup
            // can finish later.
            if (ObjectNode* target = store.nodeOf(receiver)) {
                takeEntry(*target, **entry, !target->isGameObject(), false);
            }
            finish(voidValue());
        });
}

Result<JavaValue> changeResource(GameObjectStore& store, NativeCall& call) {
    ObjectNode* node = TRY(requireNode(store, call.receiver));
    const HandleResource from = resourceOf(store, call.arguments[0]);
    const HandleResource to = resourceOf(store, call.arguments[1]);
    // If either side has no resource, nothing is recorded.
    if (!from.location || !to.location) return voidValue();
    // Replacements are keyed by the source's low 16 bits. For example, 0x50000006 gives 6.
    const std::uint32_t source = from.location->id & 0xFFFFu;
    ResourceOverride& replacements = node->replacements;
    // Any earlier replacement for the same source is removed, so each source has at most one.
    std::erase_if(replacements.replacements, [source](const auto& entry) { return entry.first == source; });
    // A clone stands for itself (its own mesh scale), not for the resource it was copied from.
    const bool toClone = to.node && to.node->copiedFromResourceId && !to.node->destroyed;
    replacements.replacements.emplace_back(source, toClone ? to.node->resourceId : to.location->id & 0xFFFFu);
    replacements.sourcePacks[source] = from.location->packPath;
    replacements.replacementPacks[source] = to.location->packPath;
    store.touchVisual(*node);
    return voidValue();
}

}  // namespace

Result<void> registerResourceRefNatives(NativeRegistry& registry, GameObjectStore& store) {
    // Every native keeps this pointer, so the store has to outlive the registry's natives.
    GameObjectStore* s = &store;
    // sync adapts a plain body that takes the store into a registered native. load and isScripted
    // go through addWaiting because they finish through a callback.
    auto sync = [&registry, s](std::string_view className, std::string_view method,
                               std::vector<std::string_view> types,
                               Result<JavaValue> (*body)(GameObjectStore&, NativeCall&)) {
        return add(registry, className, method, std::move(types), [s, body](NativeCall& call) { return body(*s, call); });
    };
    TRY(addWaiting(registry, store, kResourceRef, "load", {},
                   [s](NativeCall& call, Finish finish) { load(*s, call, std::move(finish)); }));
    TRY(sync(kResourceRef, "newNative", {}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        TRY(st.ensureNode(call.receiver));
        return voidValue();
    }));
    // set has two overloads, chosen by argument type: one for an int id and one for another
    // ResourceRef.
    TRY(sync(kResourceRef, "set", {"int"}, [](GameObjectStore& st, NativeCall& call) {
        return setById(st, call.receiver, call.arguments[0]);
    }));
    TRY(sync(kResourceRef, "set", {"ResourceRef"}, setByHandle));
    TRY(sync(kResourceRef, "duplicate", {"ResourceRef"}, duplicate));
    TRY(sync(kResourceRef, "scaleMesh", {"float", "float", "float"}, scaleMesh));
    TRY(sync(kResourceRef, "id", {}, id));
    TRY(sync(kResourceRef, "type", {}, type));
    TRY(sync(kResourceRef, "getParentID", {}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        ObjectNode* node = st.nodeOf(call.receiver);
        ObjectNode* parent = node ? st.node(node->parent) : nullptr;
        return intValue(parent ? static_cast<std::int32_t>(parent->resourceId) : 0);
    }));
    TRY(sync(kResourceRef, "getParent", {}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        ObjectNode* node = TRY(requireNode(st, call.receiver));
        if (!st.node(node->parent)) return nullOf("ResourceRef");
        return st.handleOf(node->parent);
    }));
    TRY(sync(kResourceRef, "getFirstChild", {}, firstChild));
    TRY(sync(kResourceRef, "getNextChild", {}, nextChild));
    TRY(sync(kResourceRef, "getWTRoot", {}, worldTreeRoot));
    TRY(sync(kResourceRef, "destroy", {}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        if (ObjectNode* node = st.nodeOf(call.receiver)) st.destroy(*node);
        return voidValue();
    }));
    // deleteNative leaves the node in place. Only destroy removes it.
    TRY(sync(kResourceRef, "deleteNative", {}, [](GameObjectStore&, NativeCall&) -> Result<JavaValue> {
        return voidValue();
    }));
    // isScripted is registered on both ResourceRef and GameRef, with and without a String
    // argument, and all four share one body.
    for (std::string_view owner : {kResourceRef, kGameRef}) {
        TRY(addWaiting(registry, store, owner, "isScripted", {},
                       [s](NativeCall& call, Finish finish) { isScripted(*s, call, std::move(finish)); }));
        TRY(addWaiting(registry, store, owner, "isScripted", {"String"},
                       [s](NativeCall& call, Finish finish) { isScripted(*s, call, std::move(finish)); }));
    }
    TRY(sync(kRenderRef, "changeResource", {"ResourceRef", "ResourceRef"}, changeResource));
    return {};
}

}  // namespace velk::script::object_natives
