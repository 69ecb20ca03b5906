/*
 * Keeps a PartSlotState for each object node that has become a part: its parsed CFG, the links to
 * the part it hangs on and the children on its slots, and values scripts set such as wear, mesh,
 * slot overrides and slot damage. Natives, commands and info readers registered here read and
 * change that state, and treat a node with no entry as not a part, so configure or configureText
 * must run first. Installing and removing keep the tree, the script object's parent and the change
 * counter in step, then tell the car and the part through asynchronous script calls.
 */
#include "engine/vehicle/part_natives.h"

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <format>
#include <set>

#include "engine/data/game_path.h"
#include "engine/script/java_runtime.h"
#include "engine/script/objects/object_native_support.h"
#include "engine/vehicle/part_prestige.h"
#include "engine/vehicle/slot_matrix.h"

namespace velk::vehicle {
namespace {

using java::JavaValue;
using script::NativeCall;
using script::object_natives::add;
using script::object_natives::intValue;
using script::object_natives::voidValue;

// Values go back to scripts in single precision.
JavaValue floatValue(double value) { return JavaValue::floating(static_cast<float>(value)); }

double numberOf(const JavaValue& value) { return java::arithmeticNumber(value); }
// The value passes through the arithmetic number first, so an int, float or other numeric
// JavaValue all convert through the same toInt32 rule.
std::int32_t intOf(const JavaValue& value) { return java::toInt32(java::arithmeticNumber(value)); }

// A whole number in decimal, as the commands give ids and slots.
std::optional<std::int64_t> wholeWord(std::string_view word) {
    // from_chars takes an optional minus but no plus sign or spaces, and the whole word must be
    // used: "12" gives 12, "12x" and "" give nothing.
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

std::optional<double> numberWord(std::string_view word) {
    // strtod needs a NUL-terminated buffer, hence the copy; a word that is only partly a number,
    // or that parses to an infinity or NaN, gives nothing.
    const std::string text(word);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool lowBitsName(std::uint32_t resource, std::int32_t typeId) {
    // Only the low 16 bits are compared: resource 0x00051234 matches type id 0x1234 and also
    // 0x00071234.
    return (resource & 0xFFFFu) == (static_cast<std::uint32_t>(typeId) & 0xFFFFu);
}

}  // namespace

// Gives null for a node that never became a part; callers use this to tell parts from other
// objects without creating an entry.
PartSlotState* PartScripts::state(NodeId node) {
    const auto found = states_.find(node);
    return found != states_.end() ? &found->second : nullptr;
}

Result<void> PartScripts::configureText(NodeId node, std::string cfgPath, std::string_view text) {
    // The text is parsed before states_ is touched, so a parse error leaves the node without a
    // state entry, unlike configure, which makes the node a part before anything else.
    auto config = parseCfgText(text);
    if (!config) return fail(config.error().prefixed(cfgPath + ": "));
    PartSlotState& slots = states_[node];
    slots.config = std::make_shared<const PartConfig>(std::move(*config));
    slots.cfgPath = std::move(cfgPath);
    return {};
}

Result<void> PartScripts::configure(script::ObjectNode& node, const JavaValue&, const std::string& configFile) {
    script::NativeEnvironment& environment = store_.environment();
    states_[node.id];  // the object is a part from now on; its slots come with its CFG
    // Without a fetcher or resources the node stays a part with no config; natives then answer as
    // for a part with no slots.
    if (!environment.fetch || !environment.resources) return {};
    const auto record = environment.resources->catalogue().resolve(configFile);
    if (!record) return fail(record.error());
    const NodeId id = node.id;
    const std::weak_ptr<const bool> alive = store_.lifetime();
    environment.fetch((*record)->path, [this, id, alive, path = (*record)->path](Result<std::vector<std::uint8_t>> bytes) {
        // The callback can run after the store or the part is gone, so it checks the store's
        // lifetime token and that the node still has state before writing; errors go to say
        // because nothing is left to return them to.
        if (alive.expired() || !state(id)) return;
        if (!bytes) return store_.environment().say("error", bytes.error().message());
        auto config = parseCfgBytes(*bytes);
        if (!config) return store_.environment().say("error", config.error().prefixed(path + ": ").message());
        PartSlotState& slots = states_[id];
        slots.config = std::make_shared<const PartConfig>(std::move(*config));
        slots.cfgPath = path;
    });
    return {};
}

// ---- the tree -------------------------------------------------------------

std::vector<NodeId> PartScripts::subtree(NodeId root) {
    // Gives the root and every part below it in pre-order, children in ascending slot order; the
    // seen set stops a cycle from looping, and a node with no state is listed but not descended
    // into.
    std::vector<NodeId> order;
    std::set<NodeId> seen;
    std::vector<NodeId> stack = {root};
    while (!stack.empty()) {
        const NodeId at = stack.back();
        stack.pop_back();
        if (!seen.insert(at).second) continue;
        order.push_back(at);
        const PartSlotState* slots = state(at);
        if (!slots) continue;
        // Depth first in slot order: push the children in reverse.
        for (auto child = slots->installed.rbegin(); child != slots->installed.rend(); ++child) {
            stack.push_back(child->second.child);
        }
    }
    return order;
}

bool PartScripts::isInSubtree(NodeId candidate, NodeId root) {
    // Walks up the parent links from candidate, so candidate == root counts as inside; parent 0
    // ends the walk, and the step limit of one more than the number of states stops a parent cycle
    // from looping forever.
    for (NodeId at = candidate, steps = 0; at != 0 && steps < states_.size() + 1; ++steps) {
        if (at == root) return true;
        const PartSlotState* slots = state(at);
        at = slots ? slots->parent : 0;
    }
    return false;
}

bool PartScripts::derivesFrom(NodeId node, std::string_view className) {
    // Checks every class in the object's lineage, so a class derived from the named one also
    // matches.
    const script::ObjectNode* object = store_.node(node);
    if (!object || !object->className) return false;
    const auto lineage = store_.runtime().lineage(object->className);
    if (!lineage) return false;
    for (java::Symbol name : *lineage) {
        if (name && name->text == className) return true;
    }
    return false;
}

NodeId PartScripts::carOf(NodeId part) {
    // The nearest node at or above the part whose class derives from the chassis class, the part
    // itself first; 0 when there is none.
    for (NodeId at = part, steps = 0; at != 0 && steps < states_.size() + 1; ++steps) {
        if (derivesFrom(at, kChassisClass)) return at;
        const PartSlotState* slots = state(at);
        at = slots ? slots->parent : 0;
    }
    return 0;
}

std::int32_t PartScripts::wheelId(NodeId part) {
    const NodeId car = carOf(part);
    // Climbs to the ancestor installed directly on the car and reads the car slot it occupies:
    // slots 101 to 400 give (slot - 101) % 10, so slot 123 gives 2 and slot 215 gives 4; any other
    // slot, or an uninstalled link on the way, gives -1.
    for (NodeId at = part, steps = 0; at != 0 && steps < states_.size() + 1; ++steps) {
        const PartSlotState* slots = state(at);
        if (!slots || !slots->isInstalled()) return -1;
        if (slots->parent == car) {
            const std::uint32_t s = slots->parentSlot;
            return s >= 101 && s <= 400 ? static_cast<std::int32_t>((s - 101) % 10) : -1;
        }
        at = slots->parent;
    }
    return -1;
}

double PartScripts::partMass(NodeId part) {
    // Only the part's own CFG bodies count; a part without a config weighs 0.
    const PartSlotState* slots = state(part);
    if (!slots || !slots->config) return 0;
    double mass = 0;
    for (const BodyConfig& body : slots->config->bodies) mass += body.mass;
    return mass;
}

Result<double> PartScripts::assemblyMass(NodeId root) {
    // Sums the root and all its descendants; unlike subtree, meeting a node twice fails, so a
    // cycle or a child reachable twice fails the whole call instead of being counted once.
    std::set<NodeId> seen;
    double mass = 0;
    std::vector<NodeId> stack = {root};
    while (!stack.empty()) {
        const NodeId at = stack.back();
        stack.pop_back();
        if (!seen.insert(at).second) return fail("Part installation cycle in mass calculation");
        mass += partMass(at);
        if (const PartSlotState* slots = state(at)) {
            for (const auto& [slot, child] : slots->installed) stack.push_back(child.child);
        }
    }
    return mass;
}

Result<Matrix4> PartScripts::slotMatrix(NodeId part, std::uint32_t slotId) {
    const PartSlotState* slots = state(part);
    const SlotConfig* slot = slots ? slots->slot(slotId) : nullptr;
    if (!slot) return fail("Missing attachment slot");
    SlotOverrides overrides;
    // Overrides are built only for this slot: an offset is added to the CFG position, so position
    // (1, 0, 0) with offset (0, 0.5, 0) becomes (1, 0.5, 0), and a turn is composed after the CFG
    // rotation.
    if (const auto found = slots->positions.find(slotId); found != slots->positions.end()) {
        if (found->second.offset) {
            Vec3 position = slot->pose.position;
            for (int axis = 0; axis < 3; ++axis) position[axis] += (*found->second.offset)[axis];
            overrides.positions[slotId] = position;
        }
        if (found->second.turn) overrides.rotations[slotId] = multiply(rotationMatrix(slot->pose.rotation), *found->second.turn);
    }
    return vehicle::slotMatrix(*slots->config, *slot, overrides);
}

// ---- matching and installing ----------------------------------------------

bool PartScripts::slotsMatch(NodeId a, const SlotConfig& slotA, NodeId b, const SlotConfig& slotB) {
    const script::ObjectNode* nodeA = store_.node(a);
    const script::ObjectNode* nodeB = store_.node(b);
    if (!nodeA || !nodeB) return false;
    // One side naming the other is enough: a link must give the other side's slot id and, in its
    // low 16 bits, the other node's type id, looked for in attach then compatible.
    const auto names = [](const SlotConfig& from, std::int32_t otherType, std::uint32_t otherSlot) {
        for (const auto* list : {&from.attach, &from.compatible}) {
            for (const SlotLink& link : *list) {
                if (link.slot == otherSlot && lowBitsName(link.resource, otherType)) return true;
            }
        }
        return false;
    };
    return names(slotA, nodeB->typeId, slotB.id) || names(slotB, nodeA->typeId, slotA.id);
}

Result<std::optional<PartPlace>> PartScripts::findPlace(NodeId part, NodeId target, std::uint32_t ownSlot,
                                                       std::uint32_t targetSlot, const std::optional<Vec3>& near) {
    const PartSlotState* mine = state(part);
    // A part without a config has no slots to mate with, so no place is found.
    if (!mine || !mine->config) return std::optional<PartPlace>();
    std::optional<PartPlace> best;
    double bestDistance = 0;
    // Matrices of the candidates in the target's frame, for the nearest rule.
    std::map<NodeId, Matrix4> frames = {{target, identityMatrix()}};
    for (NodeId carrier : subtree(target)) {
        // The part and anything already below it are never carriers, which would close a loop.
        if (carrier == part || isInSubtree(carrier, part)) continue;
        const PartSlotState* slots = state(carrier);
        if (!slots || !slots->config) continue;
        for (const auto& [slot, child] : slots->installed) {
            const PartSlotState* childSlots = state(child.child);
            if (!near || !childSlots) continue;
            auto at = slotMatrix(carrier, slot);
            auto own = slotMatrix(child.child, child.mate);
            if (at && own) frames[child.child] = multiply(frames[carrier], multiply(*at, affineInverse(*own)));
        }
        for (const SlotConfig& slot : slots->config->slots) {
            // A target slot of 0 means any; a slot holding a child or disabled is skipped, and so
            // is the slot by which the carrier itself hangs on its own parent.
            if (targetSlot != 0 && slot.id != targetSlot) continue;
            if (slots->installed.contains(slot.id) || slots->disabled.contains(slot.id)) continue;
            if (slots->isInstalled() && slots->ownSlot == slot.id) continue;
            for (const SlotConfig& candidate : mine->config->slots) {
                if (ownSlot != 0 && candidate.id != ownSlot) continue;
                // An own slot already holding one of the part's children cannot also mate with the
                // carrier.
                if (mine->installed.contains(candidate.id)) continue;
                if (!slotsMatch(carrier, slot, part, candidate)) continue;
                const PartPlace place{carrier, slot.id, candidate.id};
                // Without a nearest point the first match wins: subtree order, then carrier slot
                // order, then own slot order.
                if (!near) return std::optional<PartPlace>(place);
                const Vec3 position = transformPoint(frames[carrier], slot.pose.position);
                double distance = 0;
                // The squared distance is enough to compare: a slot at (1, 2, 2) against the point
                // (0, 0, 0) gives 9.
                for (int axis = 0; axis < 3; ++axis) distance += std::pow(position[axis] - (*near)[axis], 2);
                // Ties keep the first found.
                if (!best || distance < bestDistance) {
                    best = place;
                    bestDistance = distance;
                }
            }
        }
    }
    return best;
}

Result<bool> PartScripts::install(NodeId part, NodeId target, std::uint32_t ownSlot, NodeId parent,
                                  std::uint32_t targetSlot) {
    // Both the target and the given parent must lie outside the part's own tree, else the part
    // would end up below itself.
    if (isInSubtree(target, part) || (parent != 0 && isInSubtree(parent, part))) return fail("Attachment cycle");
    // A parent outside the target's tree is a plain no (false), not an error.
    if (parent != 0 && !isInSubtree(parent, target)) return false;
    // The parent and its descendants first, then the rest of the target's tree.
    std::optional<PartPlace> place;
    if (parent != 0) place = TRY(findPlace(part, parent, ownSlot, targetSlot, std::nullopt));
    if (!place) place = TRY(findPlace(part, target, ownSlot, targetSlot, std::nullopt));
    if (!place) return false;
    PartSlotState& mine = states_[part];
    // A part already installed is first removed with no new parent, so its old car hears rempart
    // and the part hears remove before the new place is linked.
    if (mine.isInstalled()) TRY(remove(part, 0));
    PartSlotState& carrier = states_[place->parent];
    // The carrier records the part and the part's mating slot; the part records the carrier and
    // both slot ids, so both directions of the link are set before anything is told.
    carrier.installed[place->parentSlot] = {part, place->ownSlot};
    mine.parent = place->parent;
    mine.parentSlot = place->parentSlot;
    mine.ownSlot = place->ownSlot;
    if (script::ObjectNode* object = store_.node(part)) {
        TRY(store_.setParent(*object, store_.node(place->parent)));
    }
    markChanged(part);
    // The car hears of every part that joined it; the part of its own install.
    if (const NodeId car = carOf(place->parent)) {
        // Every part in the subtree gets an addpart call on the car, since a part brings its own
        // children with it.
        for (NodeId joined : subtree(part)) callPartMethod(car, "addpart", {store_.handleOf(joined)});
    }
    callPartMethod(part, "install", {});
    return true;
}

Result<void> PartScripts::remove(NodeId part, NodeId newParent) {
    PartSlotState* mine = state(part);
    // A node that is not a part is left alone, including its script parent.
    if (!mine) return {};
    if (mine->isInstalled()) {
        // The notifications go out while the links are still in place, since carOf walks up from
        // the old parent and subtree from the part.
        callPartMethod(part, "remove", {});
        if (const NodeId car = carOf(mine->parent)) {
            for (NodeId leaving : subtree(part)) callPartMethod(car, "rempart", {store_.handleOf(leaving)});
        }
        if (PartSlotState* carrier = state(mine->parent)) carrier->installed.erase(mine->parentSlot);
        mine->parent = 0;
        mine->parentSlot = 0;
        mine->ownSlot = 0;
        markChanged(part);
    }
    // The script parent is set even when the part was not installed, so remove can also move a
    // loose part under newParent or detach it.
    if (script::ObjectNode* object = store_.node(part)) {
        TRY(store_.setParent(*object, newParent ? store_.node(newParent) : nullptr));
    }
    return {};
}

void PartScripts::repair(NodeId part) {
    // Every node of the subtree with state loses its slot damage and is marked changed; onRepair
    // is called for every node, part state or not.
    for (NodeId at : subtree(part)) {
        if (PartSlotState* slots = state(at)) {
            slots->slotDamage.clear();
            markChanged(at);
        }
        if (onRepair) onRepair(at);
    }
}

void PartScripts::markChanged(NodeId part) {
    // Counts changes so readers of the state can tell that something moved.
    if (PartSlotState* slots = state(part)) ++slots->changes;
}

void PartScripts::callPartMethod(NodeId target, std::string_view method, std::vector<JavaValue> arguments) {
    const JavaValue receiver = store_.handleOf(target);
    // A handle that is null or names no object gets no call.
    if (receiver.isNull() || !receiver.object()) return;
    // Only the game's part and car classes keep attached parts; other objects are not told.
    if (!store_.runtime().get(receiver, "attachedParts")) return;
    script::NativeEnvironment& environment = store_.environment();
    if (!environment.callAsync) return;
    const std::string name(method);
    // The call is asynchronous and its result is dropped; a failure only reaches say, prefixed
    // with the method name.
    environment.callAsync(receiver, name, std::move(arguments), [&environment, name](Result<JavaValue> result) {
        if (!result) environment.say("error", std::format("Part {}: {}", name, result.error().message()));
    });
}

// ---- natives --------------------------------------------------------------

Result<void> PartScripts::registerAll(script::NativeRegistry& registry) {
    // The Java natives first, then the prestige native, the commands and the info readers; an
    // error from any of the first three stops the rest.
    TRY(registerNatives(registry));
    TRY(registerPrestigeNative(registry, store_));
    TRY(registerCommands());
    registerReaders();
    return {};
}

Result<void> PartScripts::registerNatives(script::NativeRegistry& registry) {
    PartScripts* self = this;
    // Wraps each body so it runs with the receiver's node id, and a receiver that is not an object
    // node fails the call; bodies are plain function pointers, so they reach the state only
    // through the PartScripts reference.
    const auto native = [&registry, self](std::string_view className, std::string_view method,
                                          std::vector<std::string_view> types,
                                          Result<JavaValue> (*body)(PartScripts&, NodeId, NativeCall&)) {
        return add(registry, className, method, std::move(types), [self, body](NativeCall& call) -> Result<JavaValue> {
            script::ObjectNode* node = TRY(script::object_natives::requireNode(self->store_, call.receiver));
            return body(*self, node->id, call);
        });
    };
    const auto part = [&](std::string_view method, std::vector<std::string_view> types,
                          Result<JavaValue> (*body)(PartScripts&, NodeId, NativeCall&)) {
        return native(kPartClass, method, std::move(types), body);
    };

    // Getters read through state and never create an entry; setters write through states_[id],
    // which makes the receiver a part if it was not already one.
    TRY(part("getSlots", {}, [](PartScripts& s, NodeId id, NativeCall&) -> Result<JavaValue> {
        const PartSlotState* slots = s.state(id);
        return intValue(slots && slots->config ? static_cast<std::int32_t>(slots->config->slots.size()) : 0);
    }));
    TRY(part("getSlotID", {"int"}, [](PartScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const PartSlotState* slots = s.state(id);
        const std::int32_t index = intOf(call.arguments[0]);
        // Index -1 asks for the slot by which the part hangs on its carrier (0 when it is not
        // installed); other indexes read the CFG slot list, and any out of range give 0.
        if (index == -1) return intValue(slots ? static_cast<std::int32_t>(slots->ownSlot) : 0);
        if (!slots || !slots->config || index < 0 || static_cast<std::size_t>(index) >= slots->config->slots.size()) {
            return intValue(0);
        }
        return intValue(static_cast<std::int32_t>(slots->config->slots[index].id));
    }));
    TRY(part("partOnSlot", {"int"}, [](PartScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const std::int32_t slot = intOf(call.arguments[0]);
        // Slot -1 means the part itself; the slot the part hangs by gives its carrier; a slot with
        // a child gives the child; anything else gives a null Part.
        if (slot == -1) return call.receiver;
        const PartSlotState* slots = s.state(id);
        if (slots && slots->isInstalled() && static_cast<std::int32_t>(slots->ownSlot) == slot) {
            return s.store_.handleOf(slots->parent);
        }
        if (slots && slot >= 0) {
            if (const auto child = slots->installed.find(static_cast<std::uint32_t>(slot)); child != slots->installed.end()) {
                return s.store_.handleOf(child->second.child);
            }
        }
        return JavaValue::null(java::intern("Part"));
    }));
    TRY(part("slotIDOnSlot", {"int"}, [](PartScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const std::int32_t slot = intOf(call.arguments[0]);
        const PartSlotState* slots = s.state(id);
        if (!slots || slot < 0) return intValue(0);
        // Mirrors partOnSlot with slot ids: on its own mating slot it gives the carrier's slot, on
        // a child slot the slot by which the child mates.
        if (slots->isInstalled() && static_cast<std::int32_t>(slots->ownSlot) == slot) {
            return intValue(static_cast<std::int32_t>(slots->parentSlot));
        }
        const auto child = slots->installed.find(static_cast<std::uint32_t>(slot));
        return intValue(child != slots->installed.end() ? static_cast<std::int32_t>(child->second.mate) : 0);
    }));
    TRY(part("getCarRef", {}, [](PartScripts& s, NodeId id, NativeCall&) -> Result<JavaValue> {
        const NodeId car = s.carOf(id);
        return car ? s.store_.handleOf(car) : JavaValue::null(java::intern("GameRef"));
    }));
    TRY(part("getCar", {}, [](PartScripts& s, NodeId id, NativeCall&) -> Result<JavaValue> {
        const script::ObjectNode* car = s.store_.node(s.carOf(id));
        // Gives the car's resource id, not a handle; 0 when the part is on no car.
        return intValue(car ? static_cast<std::int32_t>(car->resourceId) : 0);
    }));
    TRY(part("getMass", {}, [](PartScripts& s, NodeId id, NativeCall&) -> Result<JavaValue> {
        return floatValue(s.partMass(id));
    }));
    TRY(native(kChassisClass, "getMass", {}, [](PartScripts& s, NodeId id, NativeCall&) -> Result<JavaValue> {
        // A chassis reports the whole assembly's mass, while a part reports only its own bodies.
        return floatValue(TRY(s.assemblyMass(id)));
    }));
    TRY(part("getWheelID", {}, [](PartScripts& s, NodeId id, NativeCall&) -> Result<JavaValue> {
        return intValue(s.wheelId(id));
    }));
    TRY(part("disableSlot", {"int", "int"}, [](PartScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        PartSlotState& slots = s.states_[id];
        const auto slot = static_cast<std::uint32_t>(intOf(call.arguments[0]));
        // A nonzero second argument disables the slot for findPlace and the free-slot check, zero
        // enables it again; the slot need not exist in the CFG.
        if (intOf(call.arguments[1]) != 0) slots.disabled.insert(slot);
        else slots.disabled.erase(slot);
        return voidValue();
    }));
    TRY(part("setSlotPos", {"int", "Vector3", "Ypr"}, [](PartScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        PartSlotState& slots = s.states_[id];
        const auto slotId = static_cast<std::uint32_t>(intOf(call.arguments[0]));
        // A null vector leaves that half of the override as it was; each component must be finite.
        const auto read = [&s](const JavaValue& value, std::array<const char*, 3> names) -> Result<std::optional<Vec3>> {
            if (value.isNull()) return std::optional<Vec3>();
            Vec3 out{};
            for (int axis = 0; axis < 3; ++axis) {
                out[axis] = numberOf(TRY(s.store_.runtime().get(value, names[axis])));
                if (!std::isfinite(out[axis])) return fail("Invalid part slot position");
            }
            return std::optional<Vec3>(out);
        };
        // Both vectors are read before the slot is checked, so a bad vector fails the call even
        // for an unknown slot.
        const auto offset = TRY(read(call.arguments[1], {"x", "y", "z"}));
        const auto turn = TRY(read(call.arguments[2], {"y", "p", "r"}));
        if (!slots.slot(slotId)) return voidValue();  // unknown slots are ignored
        SlotPositionOverride& override = slots.positions[slotId];
        if (offset) override.offset = offset;
        if (turn) override.turn = rotationMatrix(*turn);
        return voidValue();
    }));
    // Wear and tear: single precision, default 1.
    struct Scalar {
        // The field is a member pointer, so one loop registers both getter and setter pairs;
        // getters answer 1 for a node with no state.
        const char* getter;
        const char* setter;
        const char* message;
        float PartSlotState::*field;
    };
    for (const Scalar& scalar : {Scalar{"getWear", "setWear", "Invalid part wear", &PartSlotState::wear},
                                 Scalar{"getTear", "setTear", "Invalid part tear", &PartSlotState::tear}}) {
        TRY(add(registry, kPartClass, scalar.getter, {}, [self, scalar](NativeCall& call) -> Result<JavaValue> {
            script::ObjectNode* node = TRY(script::object_natives::requireNode(self->store_, call.receiver));
            const PartSlotState* slots = self->state(node->id);
            return floatValue(slots ? slots->*scalar.field : 1.0f);
        }));
        TRY(add(registry, kPartClass, scalar.setter, {"float"}, [self, scalar](NativeCall& call) -> Result<JavaValue> {
            script::ObjectNode* node = TRY(script::object_natives::requireNode(self->store_, call.receiver));
            const double value = numberOf(call.arguments[0]);
            // Setters reject infinities and NaN but no other range, and create the entry when
            // missing.
            if (!std::isfinite(value)) return fail(scalar.message);
            self->states_[node->id].*scalar.field = static_cast<float>(value);
            return voidValue();
        }));
    }
    TRY(part("setMaxWear", {"float"}, [](PartScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const double value = numberOf(call.arguments[0]);
        // Maximum wear must also be non-negative.
        if (!std::isfinite(value) || value < 0) return fail("Invalid part maximum wear");
        s.states_[id].maxWear = static_cast<float>(value);
        return voidValue();
    }));
    TRY(part("getMesh", {}, [](PartScripts& s, NodeId id, NativeCall&) -> Result<JavaValue> {
        const PartSlotState* slots = s.state(id);
        return intValue(slots ? slots->mesh : 0);
    }));
    TRY(part("setMesh", {"int"}, [](PartScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const double value = numberOf(call.arguments[0]);
        // Only whole numbers are accepted: 3.0 passes, 3.5 fails; this setter answers 1, while
        // setTexture answers void.
        if (!std::isfinite(value) || std::trunc(value) != value) return fail("Invalid part mesh resource ID");
        s.states_[id].mesh = java::toInt32(value);
        return intValue(1);
    }));
    TRY(part("getTexture", {}, [](PartScripts& s, NodeId id, NativeCall&) -> Result<JavaValue> {
        const PartSlotState* slots = s.state(id);
        return intValue(slots ? slots->texture : 0);
    }));
    TRY(part("setTexture", {"int"}, [](PartScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const double value = numberOf(call.arguments[0]);
        if (!std::isfinite(value) || std::trunc(value) != value) return fail("Invalid part texture resource ID");
        s.states_[id].texture = java::toInt32(value);
        return voidValue();
    }));
    TRY(part("setRenderType", {"int"}, [](PartScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const double value = numberOf(call.arguments[0]);
        if (!std::isfinite(value) || std::trunc(value) != value) return fail("Invalid part render type");
        s.states_[id].renderType = java::toInt32(value);
        return intValue(1);
    }));
    TRY(part("getSlotDamage", {"int"}, [](PartScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const double index = numberOf(call.arguments[0]);
        // The index must be a whole number of 0 or more; a missing entry reads as a null String.
        if (!std::isfinite(index) || index < 0 || std::trunc(index) != index) return fail("Invalid part slot damage index");
        const PartSlotState* slots = s.state(id);
        if (slots) {
            if (const auto found = slots->slotDamage.find(java::toInt32(index)); found != slots->slotDamage.end()) {
                return JavaValue::text(found->second);
            }
        }
        return JavaValue::null(java::intern("String"));
    }));
    TRY(part("setSlotDamage", {"int", "String"}, [](PartScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const double index = numberOf(call.arguments[0]);
        if (!std::isfinite(index) || index < 0 || std::trunc(index) != index) return fail("Invalid part slot damage index");
        PartSlotState& slots = s.states_[id];
        // Writing null deletes the entry, so a later read gives null again; repair clears them
        // all.
        if (call.arguments[1].isNull()) slots.slotDamage.erase(java::toInt32(index));
        else slots.slotDamage[java::toInt32(index)] = java::concatText(call.arguments[1]);
        return voidValue();
    }));
    TRY(part("flap", {"int"}, [](PartScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        PartSlotState* slots = s.state(id);
        if (!slots) return intValue(-1);
        // Argument 1 toggles the flap, any other value only reads it; a non-part answers -1.
        if (intOf(call.arguments[0]) == 1) slots->flapOpen = !slots->flapOpen;
        return intValue(slots->flapOpen ? 1 : 0);
    }));
    return {};
}

// ---- commands -------------------------------------------------------------

Result<void> PartScripts::registerCommands() {
    PartScripts* self = this;
    const auto hook = [self](std::string word, Result<void> (*body)(PartScripts&, const script::CommandEvent&)) {
        self->store_.onCommand(std::move(word), [self, body](const script::CommandEvent& event) -> Result<void> {
            // Commands to objects that are not parts are ignored without error.
            if (!self->state(event.node.id)) return {};  // not a part
            return body(*self, event);
        });
    };
    hook("install", [](PartScripts& s, const script::CommandEvent& event) -> Result<void> {
        const auto& words = event.words;
        const auto malformed = [&event] { return fail(std::format("Invalid part install command: {}", event.text)); };
        // The word counts allowed are 3 (target only), 6 (adds own slot, parent, target slot) and
        // 9 (adds a nearest point); word 0 is the command.
        if (words.size() != 3 && words.size() != 6 && words.size() != 9) return malformed();
        std::int64_t whole[6] = {};
        for (std::size_t i = 1; i < std::min<std::size_t>(words.size(), 6); ++i) {
            const auto value = wholeWord(words[i]);
            if (!value) return malformed();
            whole[i] = *value;
        }
        std::optional<Vec3> near;
        if (words.size() == 9) {
            Vec3 point{};
            for (int axis = 0; axis < 3; ++axis) {
                const auto value = numberWord(words[6 + axis]);
                if (!value) return malformed();
                point[axis] = *value;
            }
            near = point;
        }
        const script::ObjectNode* target = s.store_.getByResourceId(static_cast<std::uint32_t>(whole[2]));
        // An unknown target resource makes the command do nothing rather than fail.
        if (!target) return {};
        const auto ownSlot = static_cast<std::uint32_t>(whole[3]);
        const auto targetSlot = static_cast<std::uint32_t>(whole[5]);
        NodeId parent = 0;
        if (whole[4] != 0) {
            const script::ObjectNode* named = s.store_.getByResourceId(static_cast<std::uint32_t>(whole[4]));
            if (!named) return {};
            parent = named->id;
        } else {
            // Without a parent the best place on the target decides parent and slots.
            if (s.isInSubtree(target->id, event.node.id)) return fail("Attachment cycle");
            const auto place = TRY(s.findPlace(event.node.id, target->id, ownSlot, targetSlot, near));
            if (!place) return {};
            TRY(s.install(event.node.id, target->id, place->ownSlot, place->parent, place->parentSlot));
            return {};
        }
        TRY(s.install(event.node.id, target->id, ownSlot, parent, targetSlot));
        return {};
    });
    hook("remove", [](PartScripts& s, const script::CommandEvent& event) -> Result<void> {
        const auto& words = event.words;
        std::optional<std::int64_t> first, second;
        if (words.size() == 3) {
            first = wholeWord(words[1]);
            second = wholeWord(words[2]);
        }
        // Exactly two non-negative integers must follow the word.
        if (!first || !second || *first < 0 || *second < 0) {
            return fail(std::format("Invalid part remove command: {}", event.text));
        }
        // The destination is looked up as a resource id first, then as a node id; when neither
        // names an object, the part is detached with no parent.
        const script::ObjectNode* to = s.store_.getByResourceId(static_cast<std::uint32_t>(*second));
        if (!to) to = s.store_.node(static_cast<NodeId>(*second));
        return s.remove(event.node.id, to ? to->id : 0);
    });
    hook("repair", [](PartScripts& s, const script::CommandEvent& event) -> Result<void> {
        s.repair(event.node.id);
        return {};
    });
    hook("flap_toggle", [](PartScripts& s, const script::CommandEvent& event) -> Result<void> {
        // Unlike flap, this command creates no state, since hook only passes on nodes that are
        // already parts.
        PartSlotState& slots = s.states_[event.node.id];
        slots.flapOpen = !slots.flapOpen;
        return {};
    });
    for (const char* word : {"wakeup", "reset"}) {
        hook(word, [](PartScripts& s, const script::CommandEvent& event) -> Result<void> {
            // The car is looked for in turn: the node itself, then a chassis installed directly on
            // one of its slots, then the nearest chassis above it; that car is told to
            // forceUpdate.
            s.markChanged(event.node.id);
            NodeId car = s.derivesFrom(event.node.id, kChassisClass) ? event.node.id : 0;
            if (!car) {
                if (const PartSlotState* slots = s.state(event.node.id)) {
                    for (const auto& [slot, child] : slots->installed) {
                        if (s.derivesFrom(child.child, kChassisClass)) {
                            car = child.child;
                            break;
                        }
                    }
                }
            }
            if (!car) car = s.carOf(event.node.id);
            if (car) s.callPartMethod(car, "forceUpdate", {});
            return {};
        });
    }
    return {};
}

// ---- readers --------------------------------------------------------------

void PartScripts::registerReaders() {
    script::InfoReaders& readers = store_.infoReaders();
    PartScripts* self = this;
    using Answer = Result<std::optional<JavaValue>>;
    // A part whose CFG lists wheels answers 5, any other configured part 9; an empty answer for
    // non-parts or parts without a config.
    readers.objectCategory = [self](const script::InfoQuery& query) -> Answer {
        const PartSlotState* slots = self->state(query.node.id);
        if (!slots || !slots->config) return std::optional<JavaValue>();
        return std::optional<JavaValue>(intValue(slots->config->wheels.empty() ? 9 : 5));
    };
    readers.partCategory = [self](const script::InfoQuery& query) -> Answer {
        const PartSlotState* slots = self->state(query.node.id);
        if (!slots || !slots->config) return std::optional<JavaValue>();
        // A CFG without a category answers 0.
        return std::optional<JavaValue>(intValue(static_cast<std::int32_t>(slots->config->category.value_or(0))));
    };
    readers.removal = [self](const script::InfoQuery& query) -> Answer {
        const PartSlotState* slots = self->state(query.node.id);
        if (!slots) return std::optional<JavaValue>();
        const PartSlotState* carrier = slots->isInstalled() ? self->state(slots->parent) : nullptr;
        // 0 when the part hangs on a carrier whose slot is not disabled, -1 when it is loose or
        // its slot is disabled.
        const bool fixed = carrier && !carrier->disabled.contains(slots->parentSlot);
        return std::optional<JavaValue>(intValue(fixed ? 0 : -1));
    };
    // 71: does the part fit the object the argument names (or below it) now;
    // 72: would it fit, occupied and disabled slots counted as free.
    readers.partCompatibility = [self](const script::InfoQuery& query) -> Answer {
        const PartSlotState* mine = self->state(query.node.id);
        if (!mine || !mine->config) return std::optional<JavaValue>(intValue(0));
        const script::ObjectNode* target =
            self->store_.getByResourceId(static_cast<std::uint32_t>(intOf(query.argument)));
        if (!target) return std::optional<JavaValue>(intValue(0));
        const bool onlyFree = query.query == 71;
        // Unlike findPlace, only the part node itself is skipped, not its descendants, and the
        // part's own occupied slots are not filtered.
        for (NodeId carrier : self->subtree(target->id)) {
            if (carrier == query.node.id) continue;
            const PartSlotState* slots = self->state(carrier);
            if (!slots || !slots->config) continue;
            for (const SlotConfig& slot : slots->config->slots) {
                const bool taken = slots->installed.contains(slot.id) || (slots->isInstalled() && slots->ownSlot == slot.id);
                // Query 71 skips taken and disabled slots on the carrier; any other query counts
                // every slot, so 72 asks whether the part could fit at all.
                if (onlyFree && (taken || slots->disabled.contains(slot.id))) continue;
                for (const SlotConfig& own : mine->config->slots) {
                    if (self->slotsMatch(carrier, slot, query.node.id, own)) return std::optional<JavaValue>(intValue(1));
                }
            }
        }
        return std::optional<JavaValue>(intValue(0));
    };
}

}  // namespace velk::vehicle
