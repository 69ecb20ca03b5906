// Pieces the object natives share: registering synchronous and waiting
// natives, reading arguments, and what a handle argument stands for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/natives/native_registry.h"
#include "engine/script/objects/catalogue_lookup.h"
#include "engine/script/objects/object_store.h"

namespace velk::script::object_natives {

inline constexpr std::string_view kResourceRef = "java.util.resource.ResourceRef";
inline constexpr std::string_view kGameRef = "java.util.resource.GameRef";
inline constexpr std::string_view kGameType = "java.lang.GameType";
inline constexpr std::string_view kRenderRef = "java.util.resource.RenderRef";
inline constexpr std::string_view kGroundRef = "java.util.resource.GroundRef";

using Body = std::function<Result<JavaValue>(NativeCall&)>;
// A waiting native's body: it calls `finish` once with the answer, at once or later.
using Finish = std::function<void(Result<JavaValue>)>;
using WaitingBody = std::function<void(NativeCall&, Finish finish)>;

Result<void> add(NativeRegistry& registry, std::string_view className, std::string_view method,
                 std::vector<std::string_view> types, Body body);
// Registered as asynchronous: the calling thread waits when the answer comes later.
Result<void> addWaiting(NativeRegistry& registry, GameObjectStore& store, std::string_view className,
                        std::string_view method, std::vector<std::string_view> types, WaitingBody body);

JavaValue voidValue();
JavaValue intValue(std::int32_t value);
JavaValue nullOf(std::string_view type);
// A String argument: nothing for null.
std::optional<std::string> optionalText(const JavaValue& value);

// The handle's live node ("ResourceRef has no native handle: {type}").
Result<ObjectNode*> requireNode(GameObjectStore& store, const JavaValue& handle);

// What a handle argument or receiver stands for.
struct HandleResource {
    std::int32_t typeId = 0;
    std::int32_t type = 0;
    std::string pack;
    std::string script;
    std::optional<ResourceLocation> location;  // the resource in the catalogue
    ObjectNode* node = nullptr;                // when the handle has one
};
HandleResource resourceOf(GameObjectStore& store, const JavaValue& handle);

// The resource a resource-marked value (a literal, or a number computed from
// one) stands for.
std::optional<ResourceLocation> markedResource(GameObjectStore& store, const JavaValue& value);

// The catalogue entry of a resource when its pack is already read; nothing
// otherwise (synchronous natives do not wait for packs).
std::optional<CatalogueEntry> entryIfRead(GameObjectStore& store, const ResourceLocation& location);

// The catalogue entry of a resource, reading its pack when needed; `then`
// receives it (nothing when the pack has no such entry) at once or later.
void lookupEntry(GameObjectStore& store, const ResourceLocation& location,
                 std::function<void(Result<std::optional<CatalogueEntry>>)> then);

// Whether a pack is a track pack ("t_data").
bool isTrackPack(std::string_view pack);

// Takes an entry's fields into a node.
void takeEntry(ObjectNode& node, const CatalogueEntry& entry, bool takeType, bool takeAlias);

Result<void> registerResourceRefNatives(NativeRegistry& registry, GameObjectStore& store);
Result<void> registerGameRefNatives(NativeRegistry& registry, GameObjectStore& store);
Result<void> registerGameTypeNatives(NativeRegistry& registry, GameObjectStore& store);

}  // namespace velk::script::object_natives
