// The natives of java.game.parts.Part and of its chassis, the commands part
// objects take ("install", "remove", "repair", "flap_toggle", "wakeup",
// "reset"), and the getInfo readers the object store asks about parts
// (object and part category, compatibility, removability). One instance per
// object store; it keeps the script-side slot state of every part object.
//
// Slots match on the script side by the low 16 bits of resource ids: a slot
// pair matches when either slot's `attach` or `compatible` list holds the
// other slot's id with a resource whose low 16 bits are the other part's
// type id's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/natives/native_registry.h"
#include "engine/script/objects/object_store.h"
#include "engine/vehicle/part_slot_state.h"

namespace velk::vehicle {

inline constexpr std::string_view kPartClass = "java.game.parts.Part";
inline constexpr std::string_view kChassisClass = "java.game.parts.bodypart.Chassis";

// Where a part goes: the carrying object, its slot, and the part's own slot.
struct PartPlace {
    NodeId parent = 0;
    std::uint32_t parentSlot = 0;
    std::uint32_t ownSlot = 0;
};

class PartScripts {
public:
    // The store outlives this.
    explicit PartScripts(script::GameObjectStore& store) : store_(store) {}

    // The object store's configure hook: reads the CFG through the
    // environment's fetcher (the slots appear once it is read) and gives the
    // object its slot state.
    Result<void> configure(script::ObjectNode& node, const java::JavaValue& object, const std::string& configFile);
    // Gives a part object its configuration from CFG text at hand.
    Result<void> configureText(NodeId node, std::string cfgPath, std::string_view text);

    // The natives, the commands and the readers.
    Result<void> registerAll(script::NativeRegistry& registry);

    PartSlotState* state(NodeId node);

    // The installs and removals the commands make, for the engine as well.
    // Installs `part` where it first fits below `parent` (restricted to the
    // slots given when not 0), else below `target`: "Attachment cycle" when
    // the target or parent is the part or below it. False when nothing fits.
    Result<bool> install(NodeId part, NodeId target, std::uint32_t ownSlot, NodeId parent, std::uint32_t targetSlot);
    // The first free enabled slot of the target and its installed
    // descendants that fits one of the part's slots (with `near`, the one
    // closest to that point in the target's frame).
    Result<std::optional<PartPlace>> findPlace(NodeId part, NodeId target, std::uint32_t ownSlot,
                                              std::uint32_t targetSlot, const std::optional<Vec3>& near);
    // Takes the part off its parent and re-parents the object to `newParent` (0: none).
    Result<void> remove(NodeId part, NodeId newParent);
    // Drops the slot damage of the part and of everything installed below it.
    void repair(NodeId part);

    // The nearest of the part and its ancestors whose class derives from the chassis class.
    NodeId carOf(NodeId part);
    // Script-side part mass: the sum of its CFG bodies' masses.
    double partMass(NodeId part);
    // Assembly mass: the part and everything installed below it; "Part
    // installation cycle in mass calculation" when a part is met twice.
    Result<double> assemblyMass(NodeId root);
    // The corner of the wheel a part serves: for its ancestor directly on
    // the car, hanging on slot s, (s - 101) mod 10 when 101 <= s <= 400, else -1.
    std::int32_t wheelId(NodeId part);
    // The part and everything installed below it, depth first in slot order.
    std::vector<NodeId> subtree(NodeId root);
    bool derivesFrom(NodeId node, std::string_view className);

    // Told of every part a repair reaches (the chassis clears its wheel damage).
    std::function<void(NodeId)> onRepair;

private:
    Result<void> registerNatives(script::NativeRegistry& registry);
    Result<void> registerCommands();
    void registerReaders();
    bool slotsMatch(NodeId a, const SlotConfig& slotA, NodeId b, const SlotConfig& slotB);
    bool isInSubtree(NodeId candidate, NodeId root);
    // A slot's matrix in its part's frame, with the part's overrides.
    Result<Matrix4> slotMatrix(NodeId part, std::uint32_t slot);
    // Calls a script method of an object later, reporting a failure; only on
    // objects that keep a list of attached parts.
    void callPartMethod(NodeId target, std::string_view method, std::vector<java::JavaValue> arguments);
    void markChanged(NodeId part);

    script::GameObjectStore& store_;
    std::map<NodeId, PartSlotState> states_;
};

}  // namespace velk::vehicle
