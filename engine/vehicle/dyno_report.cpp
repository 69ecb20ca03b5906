/*
 * Builds dyno reports from game resources. partDyno looks up a part's catalogue entry, loads its
 * script class, constructs it (with the id when the class takes an int), reads its dynodata field
 * and runs calcDyno with a fresh state. carDyno does this for the resource itself, or for a car
 * walks its stock assembly and asks each part in turn. A script load that finishes later yields a
 * Waiting attempt, and the caller asks again. dynoReportJson turns a finished report into JSON
 * with one table row per curve entry.
 */
#include "engine/vehicle/dyno_report.h"

#include <optional>
#include <vector>

#include "engine/data/json_writer.h"
#include "engine/script/objects/catalogue_lookup.h"
#include "engine/script/objects/resource_scripts.h"
#include "engine/vehicle/dyno_natives.h"

namespace velk::vehicle {
namespace {

void writeTable(JsonWriter& json, const char* name, const DynoCurve& curve, const std::vector<float>& torque,
                const std::vector<float>& watts) {
    json.key(name).beginArray();
    for (std::size_t i = 0; i < torque.size(); ++i) {
        // The rpm of row i is i times the step, multiplied in 64-bit unsigned. For example, step
        // 100 and row 30 give 3000.
        json.beginObject().key("rpm").value(std::uint64_t(i) * std::uint64_t(curve.rpmStep));
        json.key("torque").value(torque[i]).key("watts").value(watts[i]);
        // hp is derived per row from watts by kHorsepowerPerWatt and rounded to float like the
        // other values.
        json.key("hp").value(static_cast<float>(watts[i] * kHorsepowerPerWatt)).endObject();
    }
    json.endArray();
}

// A tree's parts, depth first from the root (children by slot id).
void collect(const VehiclePart& part, std::vector<const VehiclePart*>& out) {
    // The parent comes before its children, so a car's root is always first and carDyno skips it.
    out.push_back(&part);
    for (const auto& [slot, child] : part.children) collect(*child, out);
}

}  // namespace

Result<DynoAttempt> partDyno(script::GameScripts& scripts, ResourceStore& store, std::string_view pack,
                             std::uint32_t id, double size) {
    const std::string where = std::string(pack) + ":" + std::to_string(id);
    // A pack lookup that is still pending fails here through TRY, as the header describes.
    const auto entry = TRY(script::catalogueEntry(store, ResourceLocation{std::string(pack), id}));
    if (!entry) return fail("Resource missing: " + where);
    if (entry->script.empty()) return fail("Resource " + where + " has no script");

    script::JavaRuntime& runtime = scripts.runtime();
    script::GameResourceScripts loader(scripts.sources(), runtime);
    std::optional<Result<script::ResourceScriptClass>> loaded;
    // The callback may run inside load or later. Only an answer given during load is seen by this
    // call.
    loader.load(entry->pack, entry->script, [&loaded](Result<script::ResourceScriptClass> result) { loaded = std::move(result); });
    // The loader answers later when a file it reads is still being fetched.
    if (!loaded) return DynoAttempt{};
    const script::ResourceScriptClass partClass = TRY(std::move(*loaded));

    DynoAttempt attempt;
    attempt.report.part = where;
    attempt.report.className = partClass.className;
    std::vector<java::JavaValue> arguments;
    if (partClass.intConstructor) arguments.push_back(java::JavaValue::integer(static_cast<std::int32_t>(id)));
    // Constructed as game parts are: with the resource id when the class has an int constructor,
    // otherwise with no arguments.
    const java::JavaValue object = TRY(runtime.construct(partClass.className, std::move(arguments)));
    const auto field = runtime.get(object, "dynodata");
    // A missing field means the part is not an engine. Any other lookup error is passed on.
    if (!field && !field.error().is(ErrorKind::MissingField)) return fail(field.error());
    const java::JavaValue dynoData = field ? *field : java::JavaValue();
    if (!dynoData.object()) {
        attempt.state = DynoAttempt::State::NotAnEngine;
        return attempt;
    }
    // A fresh state on each report, so repeated reports of the same part carry no consumption from
    // earlier runs.
    DynoState state;
    attempt.report.curve = TRY(calcDyno(dynoInputsOf(*dynoData.object()), size, state));
    attempt.state = DynoAttempt::State::Ready;
    return attempt;
}

Result<DynoAttempt> carDyno(script::GameScripts& scripts, PartAssembler& assembler, ResourceStore& store,
                            std::string_view pack, std::uint32_t id, double size) {
    const std::string where = std::string(pack) + ":" + std::to_string(id);
    const auto entry = TRY(script::catalogueEntry(store, ResourceLocation{std::string(pack), id}));
    // Anything not catalogued as a car, including a missing entry, goes through partDyno, which
    // reports a missing resource itself.
    if (!entry || entry->nativeType != "car") {
        DynoAttempt own = TRY(partDyno(scripts, store, pack, id, size));
        // Both Ready and Waiting return, so a pending script load is never mistaken for a part
        // without dynodata.
        if (own.state != DynoAttempt::State::NotAnEngine) return own;
        return fail(where + " (" + own.report.className + ") has no dynodata: not an engine block");
    }
    // A car: its stock parts, each asked in turn (the car's own class is no engine).
    StockAssembly assembly = TRY(assembler.stock(pack, id));
    std::vector<const VehiclePart*> parts;
    collect(*assembly.root, parts);
    for (const VehiclePart* part : parts) {
        if (part == assembly.root) continue;
        const PartKey& key = part->definition->key;
        const auto partEntry = TRY(script::catalogueEntry(store, ResourceLocation{key.pack, key.id}));
        // Parts without a catalogued script are skipped rather than failing as they would in
        // partDyno.
        if (!partEntry || partEntry->script.empty()) continue;
        DynoAttempt attempt = TRY(partDyno(scripts, store, key.pack, key.id, size));
        // A Waiting part ends the walk, so later parts are not tried until the caller retries the
        // whole car.
        if (attempt.state != DynoAttempt::State::NotAnEngine) return attempt;
    }
    return fail(where + " (" + entry->alias + ") has no engine part");
}

std::string dynoReportJson(const DynoReport& report) {
    const DynoCurve& curve = report.curve;
    JsonWriter json;
    json.beginObject().key("part").value(report.part).key("class").value(report.className);
    json.key("rpmStep").value(curve.rpmStep).key("maximumRpm").value(curve.maximumRpm);
    json.key("displacement").value(curve.displacement).key("compression").value(curve.compression);
    json.key("maxTorque").value(curve.maxTorque).key("torqueRpm").value(curve.torqueRpm);
    json.key("maxHp").value(curve.maxHp).key("hpRpm").value(curve.hpRpm);
    writeTable(json, "curve", curve, curve.torque, curve.watts);
    // The nitrous table is written only when the engine has nitrous, so the key is absent
    // otherwise.
    if (!curve.nitroTorque.empty()) writeTable(json, "nitroCurve", curve, curve.nitroTorque, curve.nitroWatts);
    json.endObject();
    return json.take();
}

}  // namespace velk::vehicle
