// The records of the object store: a node per script handle that has
// touched a native (a resource reference, a clone, a texture, a render
// instance, a physics box), and the extra state of a node that is a game
// object (a node with a pose that receives events).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/resource_store.h"
#include "engine/script/java/java_symbol.h"
#include "engine/script/natives/geometry_natives.h"

namespace velk::script {

// The simple name of a full class name ("java.game.Player" -> "Player").
std::string simpleClassName(std::string_view fullName);

// Serial number of a node, from 1; 0 stands for none.
using NodeId = std::uint32_t;

// The resource ranges of the store (32-bit resource ids).
namespace resource_range {
inline constexpr std::uint32_t kGameObjects = 0x20000000;  // game objects and render instances, in creation order
inline constexpr std::uint32_t kPhysicsBoxes = 0x30000000;  // world physics boxes: + node id
inline constexpr std::uint32_t kClones = 0x40000000;       // clones and embedded resources
inline constexpr std::uint32_t kRemounted = 0x50000000;    // + slot * 65536 + id, saved or catalogue resources
inline constexpr std::uint32_t kTracks = 0x60000000;       // + slot * 65536 + id, track packs ("t_data")
inline constexpr std::uint32_t kSlots = 4096;              // slots of each remounted range
}  // namespace resource_range

// What the store's `resourceType` numbers mean (entry types of the packs,
// plus the store's own kinds).
namespace resource_type {
inline constexpr std::int32_t kGameObject = 1;
inline constexpr std::int32_t kPhysicsBox = 2;
inline constexpr std::int32_t kRenderInstance = 3;
inline constexpr std::int32_t kTexture = 7;
}  // namespace resource_type

// Event types the engine itself sends.
namespace event_type {
inline constexpr std::int32_t kCommand = 16;
inline constexpr std::int32_t kTriggerEntered = 32;
inline constexpr std::int32_t kTriggerLeft = 64;
inline constexpr std::int32_t kTimer = 128;
inline constexpr std::int32_t kPassSource = 65536;  // a notification of this type passes the event's source on
inline constexpr std::int32_t kHotkey = 0x100000;
// Subscription mask bit: fire once, then go.
inline constexpr std::uint32_t kOnce = 0x80000000u;
// Subscription alias bit: deliver the subscription's message instead of the payload.
inline constexpr std::int32_t kAliasMessage = 0x10000000;
}  // namespace event_type

// Per-frame callback kinds.
namespace callback_kind {
inline constexpr std::int32_t kControl = 8;   // control(float seconds)
inline constexpr std::int32_t kAnimate = 28;  // animate()
}  // namespace callback_kind

// Flag bits of a game object.
namespace object_flag {
inline constexpr std::int32_t kWorldTreeRoot = 16;                    // set once, never cleared by clearFlags
inline constexpr std::int32_t kCollisionRequested = 0x10000000;       // until the physics takes it
}  // namespace object_flag

// An event kept on its game object for diagnostics (the most recent few).
struct DeliveredEvent {
    std::int32_t type = 0;
    std::string payload;  // the text, or the int as decimal text
    NodeId source = 0;
};

// The state only game objects have.
struct GameObjectState {
    static constexpr std::size_t kKeptEvents = 16;

    std::vector<DeliveredEvent> events;  // at most kKeptEvents, oldest first
    std::int32_t eventMask = 0;
    std::int32_t flags = 0;
    bool collisionEnabled = false;
    bool cameraRendering = false;
    std::map<std::int32_t, std::int32_t> renderFilters;  // filter number -> 0, 1 or 2
    double steeringInput = 0;  // -1 .. 1
    bool hornInput = false;
    std::int32_t hornIndex = 0;  // 0 .. 3
    std::uint64_t hornCommandRevision = 0;
    std::uint64_t poseRevision = 0;  // from the store's counter, shared by all objects
    geometry::Vec3 position;
    geometry::Angles orientation;
    geometry::Vec3 velocity;
    geometry::Vec3 angularVelocity;
};

struct ObjectNode {
    NodeId id = 0;
    java::Symbol className = nullptr;  // the handle object's class (full name)
    std::int32_t typeId = 0;           // the resource type id: a resource handle
    std::optional<std::string> params;
    std::string alias;  // default: the simple class name
    NodeId parent = 0;
    std::vector<NodeId> children;  // in insertion order
    bool destroyed = false;
    std::uint64_t visualRevision = 0;
    std::uint32_t resourceId = 0;
    std::string resourcePack;    // pack path as the catalogue gave it; empty: none
    std::string resourceScript;  // script class of the resource; empty: none
    std::int32_t resourceType = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> embeddedBytes;
    std::optional<std::uint32_t> copiedFromResourceId;
    // Per-instance substitutions of one resource by another (with packs),
    // in the form the resource store's model lookups take.
    ResourceOverride replacements;
    geometry::Vec3 meshScale{1, 1, 1};
    // Set by the "corpse" and "renderinstance" commands: a native vehicle
    // drives this render instance.
    bool nativeVehicleDriver = false;
    // The catalogue's child entries were expanded into child handles.
    bool childrenExpanded = false;

    std::unique_ptr<GameObjectState> gameObject;  // null unless the node is a game object

    bool isGameObject() const { return gameObject != nullptr; }
    bool isLiveGameObject() const { return gameObject && !destroyed; }
};

}  // namespace velk::script
