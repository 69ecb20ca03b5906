// An engine's dyno curve from the game's files: a part resource's script
// class is constructed as the game constructs parts, and the curve is
// computed from the DynoData object in its `dynodata` field. For a car
// resource, the engine is the first part of its stock assembly that has one.
// Used by the command line and the workbench.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/result.h"
#include "engine/data/resource_store.h"
#include "engine/script/game_scripts.h"
#include "engine/vehicle/dyno.h"
#include "engine/vehicle/part_assembler.h"

namespace velk::vehicle {

struct DynoReport {
    std::string part;       // "{pack}:{id}" of the engine part
    std::string className;  // its script class
    DynoCurve curve;
};

struct DynoAttempt {
    enum class State {
        Ready,        // `report` holds the curve
        Waiting,      // a script file is being fetched: ask again once it is in
        NotAnEngine,  // the part's object has no dynodata (`report` names the part and class)
    };
    State state = State::Waiting;
    DynoReport report;
};

// The engine part's curve for a table of about `size` entries. Packs the
// lookup waits for fail with a pending error; "Resource missing: {where}",
// "Resource {where} has no script" for a resource that cannot be one.
Result<DynoAttempt> partDyno(script::GameScripts& scripts, ResourceStore& store, std::string_view pack,
                             std::uint32_t id, double size);

// The resource's curve when it is an engine part; for a car (its `native`
// property says "car") that of the first engine part (tree order) of its
// stock assembly. "{where} ({class}) has no dynodata: not an engine block"
// for any other part, "{where} ({alias}) has no engine part" for a car
// without one.
Result<DynoAttempt> carDyno(script::GameScripts& scripts, PartAssembler& assembler, ResourceStore& store,
                            std::string_view pack, std::uint32_t id, double size);

// {"part", "class", "rpmStep", "maximumRpm", "displacement", "compression",
//  "maxTorque", "torqueRpm", "maxHp", "hpRpm", "curve": [{"rpm", "torque",
//  "watts", "hp"}], "nitroCurve" (only with nitrous)}
std::string dynoReportJson(const DynoReport& report);

}  // namespace velk::vehicle
