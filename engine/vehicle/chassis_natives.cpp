/*
 * Implements the natives of the Chassis script class and the per-chassis state behind them.
 * registerAll installs each native, and most of them resolve the receiver to a node id and read or
 * write that chassis's ChassisState in states_. Reads fall back to defaults when no state exists,
 * while writes create it. forceUpdate runs the script's updatevariables and, once that finishes,
 * snapshot records the numeric fields, the ratio array and the installed parts under a new
 * revision. engineCurve compares that revision with the one it last computed at to decide whether
 * to rebuild the torque curve that getTorque samples.
 */
#include "engine/vehicle/chassis_natives.h"

#include <cmath>
#include <format>

#include "engine/script/java_runtime.h"
#include "engine/script/objects/object_native_support.h"
#include "engine/vehicle/dyno_natives.h"

namespace velk::vehicle {
namespace {

using java::JavaValue;
using script::NativeCall;
using script::object_natives::add;
using script::object_natives::addWaiting;
using script::object_natives::Finish;
using script::object_natives::intValue;
using script::object_natives::optionalText;
using script::object_natives::voidValue;

// Script floats are single precision, so the value is narrowed before it is wrapped.
JavaValue floatValue(double value) { return JavaValue::floating(static_cast<float>(value)); }
double numberOf(const JavaValue& value) { return java::arithmeticNumber(value); }

constexpr double kDefaultMaxSteer = 0.7;
// The table size handed to calcDyno when the scripts have not computed a curve yet.
constexpr double kDynoTableSize = 100;

// A wheel index: a non-negative whole number.
Result<std::int32_t> wheelIndex(const JavaValue& value) {
    const double index = numberOf(value);
    // The finite check comes first because NaN fails every comparison; 2.0 passes, while 2.5, -1
    // and 3e9 are rejected.
    if (!std::isfinite(index) || index < 0 || index != std::floor(index) || index > 2147483647.0) {
        return fail("Invalid chassis wheel damage index");
    }
    return static_cast<std::int32_t>(index);
}

}  // namespace

const std::vector<std::string_view>& chassisUpdateFields() {
    static const std::vector<std::string_view> fields = {
        "engine_inertia", "engine_mass",         "engine_rpm_idle",     "maxRPM",   "RPM_limit",
        "starter_torque", "engine_friction_fwd", "engine_friction_rev", "gears",    "rearend_ratio",
        "ClutchF",        "tank_nitro",          "consumption_nitro",   "C_drag",   "wheels",
        "drive_type",     "diff_lock"};
    return fields;
}

ChassisState* ChassisScripts::state(NodeId chassis) {
    // A lookup only, so the getters can read without creating state.
    const auto found = states_.find(chassis);
    return found != states_.end() ? &found->second : nullptr;
}

void ChassisScripts::clearWheelDamage(NodeId chassis) {
    ChassisState* chassisState = state(chassis);
    if (!chassisState) return;
    // Only keys 0 to 3 are erased; damage stored at higher indices stays.
    for (std::int32_t wheel = 0; wheel < 4; ++wheel) chassisState->wheelDamage.erase(wheel);
}

Result<void> ChassisScripts::snapshot(NodeId chassis) {
    script::JavaRuntime& runtime = store_.runtime();
    const JavaValue object = store_.handleOf(chassis);
    // operator[] creates the state on the first snapshot of a chassis.
    ChassisState& chassisState = states_[chassis];
    ChassisUpdate update;
    // The first snapshot gets revision 1, so 0 keeps meaning that no update has happened, and each
    // snapshot changes the revision engineCurve compares against.
    update.revision = chassisState.update.revision + 1;
    for (std::string_view field : chassisUpdateFields()) {
        const auto value = runtime.get(object, field);
        if (!value) continue;  // a field the class does not have
        // Null, void and text values are skipped, and the next line drops non-finite numbers, so
        // parameters holds only finite numeric fields.
        if (value->isNull() || value->kind() == java::PayloadKind::Void || value->isText()) continue;
        const double number = numberOf(*value);
        if (std::isfinite(number)) update.parameters.emplace(std::string(field), number);
    }
    if (const auto ratio = runtime.get(object, "ratio"); ratio && ratio->array()) {
        for (const JavaValue& item : ratio->array()->items) update.ratios.push_back(numberOf(item));
    }
    // The subtree includes the chassis itself, which is left out here.
    for (NodeId part : parts_.subtree(chassis)) {
        if (part != chassis) update.descendantPartIds.push_back(part);
    }
    chassisState.update = std::move(update);
    return {};
}

Result<const DynoCurve*> ChassisScripts::engineCurve(NodeId chassis) {
    ChassisState& chassisState = states_[chassis];
    // curveRevision starts empty and never equals a revision, so the first call always searches,
    // even at revision 0.
    if (chassisState.curveRevision == chassisState.update.revision) {
        // The cache also holds the absence of a curve, which is returned as a null pointer.
        return chassisState.curve ? &*chassisState.curve : nullptr;
    }
    // The revision is stored before the search, so later calls at the same revision return
    // whatever this call leaves behind.
    chassisState.curveRevision = chassisState.update.revision;
    chassisState.curve.reset();
    for (NodeId part : parts_.subtree(chassis)) {
        // The first engine block in subtree order is the one used.
        if (part == chassis || !parts_.derivesFrom(part, kEngineBlockClass)) continue;
        const auto field = store_.runtime().get(store_.handleOf(part), "dynodata");
        // Only that first block is read; when it has no dynodata object the answer is no curve,
        // and later blocks are not tried.
        if (!field || !field->object()) return nullptr;
        // The curve the scripts computed last, else one of the usual table size.
        if (const DynoCurve* computed = dynoCurveOf(*field)) {
            chassisState.curve = *computed;
        } else {
            DynoState dynoState;
            // An error from calcDyno is passed on to the caller.
            chassisState.curve = TRY(calcDyno(dynoInputsOf(*field->object()), kDynoTableSize, dynoState));
        }
        return &*chassisState.curve;
    }
    return nullptr;
}

Result<void> ChassisScripts::registerAll(script::NativeRegistry& registry) {
    ChassisScripts* self = this;
    // A repair of the chassis part clears its wheel damage.
    parts_.onRepair = [self](NodeId part) { self->clearWheelDamage(part); };
    // Bodies are plain function pointers, so they cannot capture anything and reach this instance
    // through the reference they are given; a receiver that is not a node fails before the body
    // runs.
    const auto native = [&registry, self](std::string_view method, std::vector<std::string_view> types,
                                          Result<JavaValue> (*body)(ChassisScripts&, NodeId, NativeCall&)) {
        return add(registry, kChassisClass, method, std::move(types), [self, body](NativeCall& call) -> Result<JavaValue> {
            script::ObjectNode* node = TRY(script::object_natives::requireNode(self->store_, call.receiver));
            return body(*self, node->id, call);
        });
    };
    // The CFG value of the chassis's configuration, when it has one.
    static constexpr auto configured = [](ChassisScripts& s, NodeId id, std::optional<double> PartConfig::*member) {
        const PartSlotState* slots = s.parts_.state(id);
        return slots && slots->config ? (*slots->config).*member : std::nullopt;
    };

    TRY(native("setCooling", {"float", "float", "float"}, [](ChassisScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        std::array<double, 3> cooling{};
        for (int i = 0; i < 3; ++i) {
            // Each value is rounded to float first, matching what the script passed. A negative or
            // non-finite value fails the call before anything is stored.
            cooling[i] = static_cast<float>(numberOf(call.arguments[i]));
            if (!std::isfinite(cooling[i]) || cooling[i] < 0) return fail("Invalid chassis cooling parameters");
        }
        s.states_[id].cooling = cooling;
        return voidValue();
    }));
    TRY(native("getNitro", {}, [](ChassisScripts& s, NodeId id, NativeCall&) -> Result<JavaValue> {
        const auto field = s.store_.runtime().get(s.store_.handleOf(id), "tank_nitro");
        const double nitro = field ? numberOf(*field) : 0;
        // A missing field or NaN gives 0, and a negative amount is clamped to 0.
        return floatValue(std::isfinite(nitro) ? std::max(0.0, nitro) : 0.0);
    }));
    TRY(native("getWheelDamage", {"int"}, [](ChassisScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const std::int32_t wheel = TRY(wheelIndex(call.arguments[0]));
        const ChassisState* chassisState = s.state(id);
        // The default iterator is only produced when there is no state, and the next line tests
        // the pointer before the iterator is compared.
        const auto found = chassisState ? chassisState->wheelDamage.find(wheel) : decltype(chassisState->wheelDamage.end()){};
        // With no damage recorded, the script receives a null String.
        if (!chassisState || found == chassisState->wheelDamage.end()) return JavaValue::null(java::intern("String"));
        return JavaValue::text(found->second);
    }));
    TRY(native("setWheelDamage", {"int", "String"}, [](ChassisScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const std::int32_t wheel = TRY(wheelIndex(call.arguments[0]));
        auto text = optionalText(call.arguments[1]);
        ChassisState& chassisState = s.states_[id];
        // A null String removes the entry, so setWheelDamage(i, null) clears that wheel.
        if (text) chassisState.wheelDamage.insert_or_assign(wheel, std::move(*text));
        else chassisState.wheelDamage.erase(wheel);
        return voidValue();
    }));
    // Registered directly rather than through native, because each needs its own name for the
    // error message; index 0 of the box is the minimum corner and index 1 the maximum.
    for (const char* corner : {"getMin", "getMax"}) {
        const bool maximum = std::string_view(corner) == "getMax";
        TRY(add(registry, kChassisClass, corner, {}, [self, corner, maximum](NativeCall& call) -> Result<JavaValue> {
            script::ObjectNode* node = TRY(script::object_natives::requireNode(self->store_, call.receiver));
            const auto box = self->bounds ? self->bounds(node->id) : std::nullopt;
            if (!box) return fail(std::format("Chassis.{} requires a visual bounds reader", corner));
            const Vec3& point = (*box)[maximum ? 1 : 0];
            return TRY(self->store_.runtime().construct(
                "java.lang.Vector3", {floatValue(point[0]), floatValue(point[1]), floatValue(point[2])}));
        }));
    }
    TRY(native("getMileage", {}, [](ChassisScripts& s, NodeId id, NativeCall&) -> Result<JavaValue> {
        const ChassisState* chassisState = s.state(id);
        return floatValue(chassisState ? chassisState->mileage : 0);
    }));
    TRY(native("setMileage", {"float"}, [](ChassisScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const float mileage = static_cast<float>(numberOf(call.arguments[0]));
        if (!std::isfinite(mileage) || mileage < 0) return fail("Invalid chassis mileage");
        s.states_[id].mileage = mileage;
        return voidValue();
    }));
    TRY(native("setSfxExhaustMinVol", {"float"}, [](ChassisScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        s.states_[id].sfxExhaustMinVolume = static_cast<float>(numberOf(call.arguments[0]));
        return voidValue();
    }));
    TRY(native("getWheels", {}, [](ChassisScripts& s, NodeId id, NativeCall&) -> Result<JavaValue> {
        const auto field = s.store_.runtime().get(s.store_.handleOf(id), "wheels");
        const double wheels = field ? numberOf(*field) : 0;
        // 4.0 gives 4, while 0, 2.5, a negative value or a missing field give 0.
        const bool whole = std::isfinite(wheels) && wheels > 0 && wheels == std::floor(wheels) && wheels < 2147483648.0;
        return intValue(whole ? static_cast<std::int32_t>(wheels) : 0);
    }));
    TRY(native("getMaxSteer", {}, [](ChassisScripts& s, NodeId id, NativeCall&) -> Result<JavaValue> {
        const ChassisState* chassisState = s.state(id);
        // The script's value comes first, then the CFG's maxSteer, then 0.7.
        if (chassisState && chassisState->maxSteer) return floatValue(*chassisState->maxSteer);
        return floatValue(configured(s, id, &PartConfig::maxSteer).value_or(kDefaultMaxSteer));
    }));
    TRY(native("setMaxSteer", {"float"}, [](ChassisScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const double angle = static_cast<float>(numberOf(call.arguments[0]));
        // The negated comparison also rejects NaN, as well as zero and negative angles.
        if (!(angle > 0) || !std::isfinite(angle)) return fail("Invalid chassis maximum steering angle");
        s.states_[id].maxSteer = angle;
        return voidValue();
    }));
    TRY(native("setAckermann", {"float"}, [](ChassisScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const double length = static_cast<float>(numberOf(call.arguments[0]));
        // Unlike the steering angle, a length of 0 is accepted.
        if (!(length >= 0) || !std::isfinite(length)) return fail("Invalid chassis Ackermann length");
        s.states_[id].ackermann = length;
        return voidValue();
    }));
    TRY(native("setSteerWheel", {"float", "float"}, [](ChassisScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        const double a = static_cast<float>(numberOf(call.arguments[0]));
        const double b = static_cast<float>(numberOf(call.arguments[1]));
        if (!std::isfinite(a) || !std::isfinite(b)) return fail("Invalid steering wheel motion");
        s.states_[id].steerWheel = {a, b};
        return voidValue();
    }));
    TRY(native("getTorque", {"float", "float"}, [](ChassisScripts& s, NodeId id, NativeCall& call) -> Result<JavaValue> {
        // A failed curve build fails the call, while a car with no engine block gets a torque of
        // 0.
        const DynoCurve* curve = TRY(s.engineCurve(id));
        if (!curve) return floatValue(0);
        return floatValue(sampleTorque(*curve, numberOf(call.arguments[0]), numberOf(call.arguments[1])));
    }));
    // Runs the script's updatevariables (unless suspend_update is set), then
    // takes the snapshot; the calling thread waits for the script.
    TRY(addWaiting(registry, store_, kChassisClass, "forceUpdate", {}, [self](NativeCall& call, Finish finish) {
        auto node = script::object_natives::requireNode(self->store_, call.receiver);
        if (!node) return finish(fail(node.error()));
        const NodeId id = (*node)->id;
        ChassisState& chassisState = self->states_[id];
        // updating stays set while updatevariables runs, so a forceUpdate started from the script
        // fails instead of nesting.
        if (chassisState.updating) return finish(fail("Recursive Chassis.forceUpdate"));
        // The flag is cleared before anything else, so a failed script run also releases it; the
        // snapshot is taken only after a successful run.
        const auto done = [self, id, finish](Result<JavaValue> ran) {
            self->states_[id].updating = false;
            if (!ran) return finish(fail(ran.error()));
            if (auto taken = self->snapshot(id); !taken) return finish(fail(taken.error()));
            finish(voidValue());
        };
        const JavaValue receiver = call.receiver;
        const auto suspended = self->store_.runtime().get(receiver, "suspend_update");
        // A non-zero suspend_update skips the script but still takes the snapshot.
        if (suspended && numberOf(*suspended) != 0) return done(voidValue());
        script::NativeEnvironment& environment = self->store_.environment();
        // Without an asynchronous caller the snapshot is taken at once.
        if (!environment.callAsync) return done(voidValue());
        chassisState.updating = true;
        // The flag is set before the call, and done is called with the script's result when it
        // finishes.
        environment.callAsync(receiver, "updatevariables", {}, done);
    }));
    return {};
}

}  // namespace velk::vehicle
