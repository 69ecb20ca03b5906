/*
 * Shared helpers for the game object natives: they wrap bodies into registry natives, build
 * waiting natives that suspend the calling Java thread until `finish` runs, read arguments, and
 * map a handle value to its node or catalogue resource. `registerGameObjectNatives` registers the
 * three native groups and then adds a disposer to the environment. The store's lifetime flag ties
 * the two together: waiting natives and the disposer act on the store only while
 * `store.lifetime()` still locks to a true value.
 */
#include "engine/script/objects/object_native_support.h"

#include <memory>

#include "engine/data/game_path.h"
#include "engine/script/java_runtime.h"
#include "engine/script/objects/game_object_natives.h"
#include "engine/script/objects/object_store_impl.h"

namespace velk::script {

namespace object_natives {

Result<void> add(NativeRegistry& registry, std::string_view className, std::string_view method,
                 std::vector<std::string_view> types, Body body) {
    // The body is moved into the native, and its Result becomes the host's answer.
    return registry.registerNative(className, method, std::move(types),
                                   [body = std::move(body)](NativeCall& call) { return HostResult::from(body(call)); });
}

Result<void> addWaiting(NativeRegistry& registry, GameObjectStore& store, std::string_view className,
                        std::string_view method, std::vector<std::string_view> types, WaitingBody body) {
    // Only a weak pointer is kept, so a late `finish` can tell whether the store is still there.
    std::weak_ptr<const bool> lifetime = store.lifetime();
    return registry.registerAsync(
        className, method, std::move(types), [body = std::move(body), lifetime](NativeCall& call) -> HostResult {
            // Shared between the native and `finish`: it records whether the native has already
            // suspended, and otherwise holds an answer given during `body`.
            struct Answer {
                bool suspended = false;
                std::optional<Result<JavaValue>> early;
            };
            auto answer = std::make_shared<Answer>();
            java::JavaMachine* machine = &call.context.machine;
            const java::JavaThreadId thread = call.context.thread;
            body(call, [answer, machine, thread, lifetime](Result<JavaValue> result) {
                // `finish` called before `body` returns only stores the answer, which the native
                // then returns directly with no suspension.
                if (!answer->suspended) {
                    answer->early = std::move(result);
                    return;
                }
                auto live = lifetime.lock();
                // A late answer resumes the waiting thread only while the store's lifetime flag is
                // alive and true; otherwise the result is dropped.
                if (live && *live) machine->resume(thread, HostResult::from(std::move(result)));
            });
            if (answer->early) return HostResult::from(std::move(*answer->early));
            // The flag is set only after `body` returned with no answer, so any `finish` from now
            // on takes the resume path.
            answer->suspended = true;
            return HostResult::suspend();
        });
}

JavaValue voidValue() { return JavaValue::voidValue(); }
JavaValue intValue(std::int32_t value) { return JavaValue::integer(value); }
JavaValue nullOf(std::string_view type) { return JavaValue::null(java::intern(type)); }

std::optional<std::string> optionalText(const JavaValue& value) {
    // Null and void both count as no text; any other non-text value is turned into text by
    // concatenation.
    if (value.isNull() || value.kind() == java::PayloadKind::Void) return std::nullopt;
    if (value.isText()) return value.text();
    return java::concatText(value);
}

Result<ObjectNode*> requireNode(GameObjectStore& store, const JavaValue& handle) {
    ObjectNode* node = store.nodeOf(handle);
    // The message names the handle's value type, as in "ResourceRef has no native handle:
    // GameRef".
    if (!node) return fail("ResourceRef has no native handle: " + valueTypeName(handle));
    return node;
}

std::optional<ResourceLocation> markedResource(GameObjectStore& store, const JavaValue& value) {
    // A resource-pair mark is preferred over a plain resource value. Its id is narrowed to int32
    // and then read as an unsigned resource id.
    if (const java::ResourcePair* pair = value.resourcePair() ? value.resourcePair() : value.resource()) {
        return ResourceLocation{pair->pack, static_cast<std::uint32_t>(java::toInt32(pair->id))};
    }
    // A value marked only with a handle id is resolved through the store's handle table.
    if (auto handle = value.resourceId()) return store.resourceOfHandle(*handle);
    return std::nullopt;
}

HandleResource resourceOf(GameObjectStore& store, const JavaValue& handle) {
    HandleResource out;
    // A handle with a node takes every field from the node, with the location coming from the
    // node's type.
    if (ObjectNode* node = store.nodeOf(handle)) {
        out.node = node;
        out.typeId = node->typeId;
        out.type = node->resourceType;
        out.pack = node->resourcePack;
        out.script = node->resourceScript;
        out.location = store.typeResource(*node);
        return out;
    }
    if (handle.resourcePair()) {
        // Without a node, a resource-pair value takes its type id from its handle id when it has
        // one, else from the pair's id.
        out.typeId = handle.resourceId() ? *handle.resourceId() : java::toInt32(handle.resourcePair()->id);
        out.location = markedResource(store, handle);
    } else if (handle.isNumber()) {
        out.typeId = java::toInt32(handle.number());
        out.location = markedResource(store, handle);
        // A plain number tries its resource mark first, then treats the number as a handle.
        if (!out.location) out.location = store.resourceOfHandle(out.typeId);
    }
    // Any other value gives typeId 0, no location and no node.
    return out;
}

std::optional<CatalogueEntry> entryIfRead(GameObjectStore& store, const ResourceLocation& location) {
    ResourceStore* resources = store.environment().resources;
    if (!resources) return std::nullopt;
    auto entry = catalogueEntry(*resources, location);
    // A failed read and an absent entry both give nothing, so the error is not passed on.
    if (!entry || !*entry) return std::nullopt;
    return std::move(**entry);
}

void lookupEntry(GameObjectStore& store, const ResourceLocation& location,
                 std::function<void(Result<std::optional<CatalogueEntry>>)> then) {
    // The lookup runs through lookupWithPacks with the store's lifetime, and the lambda reads the
    // resource store only when it runs.
    lookupWithPacks(
        store.environment(), store.lifetime(),
        [&store, location]() -> Result<std::optional<CatalogueEntry>> {
            ResourceStore* resources = store.environment().resources;
            // With no resource store, the answer is a successful "no entry" rather than an error.
            if (!resources) return std::optional<CatalogueEntry>();
            return catalogueEntry(*resources, location);
        },
        std::move(then));
}

bool isTrackPack(std::string_view pack) {
    // When the path cannot be normalised, the raw text is used instead.
    const std::string normalised = normalizePackPath(pack).value_or(std::string(pack));
    const std::size_t slash = normalised.rfind('/');
    // Only the last path component is compared: "data/t_data.rpk" gives "t_data.rpk" and is a
    // track pack, and a name with no slash is compared whole.
    return normalised.substr(slash == std::string::npos ? 0 : slash + 1) == "t_data.rpk";
}

void takeEntry(ObjectNode& node, const CatalogueEntry& entry, bool takeType, bool takeAlias) {
    // Pack and script are always overwritten, even with empty values.
    node.resourcePack = entry.pack;
    node.resourceScript = entry.script;
    if (takeType) node.resourceType = entry.type;
    // An empty alias in the entry keeps the node's current alias.
    if (takeAlias && !entry.alias.empty()) node.alias = entry.alias;
}

}  // namespace object_natives

Result<void> registerGameObjectNatives(NativeRegistry& registry, NativeEnvironment& environment,
                                       GameObjectStore& store, JavaRuntime& runtime) {
    // TRY returns at the first failing group, so later groups are not registered and no disposer
    // is added.
    TRY(object_natives::registerResourceRefNatives(registry, store));
    TRY(object_natives::registerGameRefNatives(registry, store));
    TRY(object_natives::registerGameTypeNatives(registry, store));
    std::weak_ptr<const bool> lifetime = store.lifetime();
    // The disposer holds the store by reference and disposes it only while the lifetime flag still
    // locks to true.
    environment.disposers.push_back([&store, lifetime] {
        auto live = lifetime.lock();
        if (live && *live) store.dispose();
    });
    return {};
}

}  // namespace velk::script
