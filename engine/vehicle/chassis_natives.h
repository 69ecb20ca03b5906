// The natives of java.game.parts.bodypart.Chassis through which the game's
// scripts configure a car: cooling, wheel damage, mileage, steering, the
// sound exhaust volume, the update snapshot `forceUpdate` takes after the
// script's `updatevariables`, and the engine torque the dyno of the car's
// engine block gives. One instance per object store, beside its PartScripts.
// The wheel records (getWheel), the sound tables (getSfxTable) and the
// visual bounds (getMin, getMax) belong to the physics, the audio and the
// renderer; until one is bound, the bounds natives fail with their message.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/natives/native_registry.h"
#include "engine/script/objects/object_store.h"
#include "engine/vehicle/dyno.h"
#include "engine/vehicle/part_config.h"
#include "engine/vehicle/part_natives.h"

namespace velk::vehicle {

inline constexpr std::string_view kEngineBlockClass = "java.game.parts.enginepart.Block";

// What `forceUpdate` snapshots of the chassis object.
struct ChassisUpdate {
    std::uint64_t revision = 0;                  // 0: never updated
    std::map<std::string, double> parameters;    // the numeric fields present (kChassisUpdateFields)
    std::vector<double> ratios;                  // its `ratio` array
    std::vector<NodeId> descendantPartIds;       // the parts installed below it, depth first
};

// The chassis fields the update snapshot reads.
const std::vector<std::string_view>& chassisUpdateFields();

struct ChassisState {
    std::array<double, 3> cooling = {10, 50, 0.01};
    std::map<std::int32_t, std::string> wheelDamage;
    float mileage = 0;
    std::optional<double> maxSteer;   // set by the script; else the CFG's, else 0.7
    std::optional<double> ackermann;  // set by the script; else the CFG's, else 2
    std::array<double, 2> steerWheel = {0, 0};
    double sfxExhaustMinVolume = 0;
    ChassisUpdate update;
    bool updating = false;
    // The engine curve of the last update revision it was read at.
    std::optional<std::uint64_t> curveRevision;
    std::optional<DynoCurve> curve;
};

// The car's visual bounds (minimum and maximum corner), from whoever draws it.
using ChassisBoundsReader = std::function<std::optional<std::array<Vec3, 2>>(NodeId chassis)>;

class ChassisScripts {
public:
    // The store and the part scripts outlive this.
    ChassisScripts(script::GameObjectStore& store, PartScripts& parts) : store_(store), parts_(parts) {}

    Result<void> registerAll(script::NativeRegistry& registry);

    ChassisState* state(NodeId chassis);
    // Clears wheel damage 0 to 3 of a chassis (what a repair does).
    void clearWheelDamage(NodeId chassis);
    // The engine curve of the car's first installed engine block's
    // `dynodata`, read again whenever the update revision changed; nothing
    // without such a block.
    Result<const DynoCurve*> engineCurve(NodeId chassis);

    ChassisBoundsReader bounds;

private:
    Result<void> snapshot(NodeId chassis);

    script::GameObjectStore& store_;
    PartScripts& parts_;
    std::map<NodeId, ChassisState> states_;
};

}  // namespace velk::vehicle
