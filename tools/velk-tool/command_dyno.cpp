// velk-tool dyno --game DIR PACK ID [--size N]: the torque and power table
// of an engine. (PACK, ID) is the engine part's resource: its script class
// is constructed as the game constructs parts, and the curve is computed
// from the DynoData object in its `dynodata` field.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/data/json_writer.h"
#include "engine/data/resource_store.h"
#include "engine/data/virtual_file_system.h"
#include "engine/script/game_scripts.h"
#include "engine/script/objects/catalogue_lookup.h"
#include "engine/script/objects/resource_scripts.h"
#include "engine/vehicle/dyno_natives.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {
namespace {

constexpr double kDefaultTableSize = 100;

struct DynoRequest {
    std::string folder;
    std::string pack;
    std::uint32_t id = 0;
    double size = kDefaultTableSize;
};

void writeTable(JsonWriter& json, const char* name, const vehicle::DynoCurve& curve, const std::vector<float>& torque,
                const std::vector<float>& watts) {
    json.key(name).beginArray();
    for (std::size_t i = 0; i < torque.size(); ++i) {
        json.beginObject().key("rpm").value(std::uint64_t(i) * std::uint64_t(curve.rpmStep));
        json.key("torque").value(torque[i]).key("watts").value(watts[i]);
        json.key("hp").value(static_cast<float>(watts[i] * vehicle::kHorsepowerPerWatt)).endObject();
    }
    json.endArray();
}

Result<std::string> describeDyno(const DynoRequest& request) {
    const std::filesystem::path root = request.folder;
    if (!std::filesystem::is_directory(root)) return fail("Not a folder: " + request.folder);
    ResourceStore store(GameCatalogue(listFolder(root)));
    VirtualFileSystem files;
    for (const CatalogueRecord& record : store.catalogue().files()) files.indexOriginalPath(record.path);
    const auto read = [root](const std::string& path) { return readFileBytes((root / path).string()); };
    script::FileFetcher fetch = [read](const std::string& path, auto done) { done(read(path)); };
    auto scripts = TRY(script::GameScripts::create(store, files, fetch));
    script::JavaRuntime& runtime = scripts->runtime();
    TRY(vehicle::registerDynoNatives(runtime.natives()));

    // The part's resource and its script class.
    const auto entry = TRY(completeLookup<std::optional<script::CatalogueEntry>>(store, read, [&] {
        return script::catalogueEntry(store, ResourceLocation{request.pack, request.id});
    }));
    const std::string where = request.pack + ":" + std::to_string(request.id);
    if (!entry) return fail("Resource missing: " + where);
    if (entry->script.empty()) return fail("Resource " + where + " has no script");
    script::GameResourceScripts loader(scripts->sources(), runtime, fetch);
    std::optional<Result<script::ResourceScriptClass>> loaded;
    loader.load(entry->pack, entry->script, [&loaded](Result<script::ResourceScriptClass> result) { loaded = std::move(result); });
    if (!loaded) return fail("Cannot load the script of " + where);
    const script::ResourceScriptClass partClass = TRY(std::move(*loaded));

    // The part as the game makes it, and its engine.
    std::vector<java::JavaValue> arguments;
    if (partClass.intConstructor) arguments.push_back(java::JavaValue::integer(static_cast<std::int32_t>(request.id)));
    const java::JavaValue part = TRY(runtime.construct(partClass.className, std::move(arguments)));
    const auto field = runtime.get(part, "dynodata");
    if (!field && !field.error().is(ErrorKind::MissingField)) return fail(field.error());
    const java::JavaValue dynoData = field ? *field : java::JavaValue();
    if (!dynoData.object()) return fail(where + " (" + partClass.className + ") has no dynodata: not an engine block");
    vehicle::DynoState state;
    const vehicle::DynoCurve curve =
        TRY(vehicle::calcDyno(vehicle::dynoInputsOf(*dynoData.object()), request.size, state));

    JsonWriter json;
    json.beginObject().key("part").value(where).key("class").value(partClass.className);
    json.key("rpmStep").value(curve.rpmStep).key("maximumRpm").value(curve.maximumRpm);
    json.key("displacement").value(curve.displacement).key("compression").value(curve.compression);
    json.key("maxTorque").value(curve.maxTorque).key("torqueRpm").value(curve.torqueRpm);
    json.key("maxHp").value(curve.maxHp).key("hpRpm").value(curve.hpRpm);
    writeTable(json, "curve", curve, curve.torque, curve.watts);
    if (!curve.nitroTorque.empty()) writeTable(json, "nitroCurve", curve, curve.nitroTorque, curve.nitroWatts);
    json.endObject();
    runtime.dispose();
    return json.take();
}

int usage() {
    std::fprintf(stderr, "usage: velk-tool dyno --game DIR PACK ID [--size N]\n");
    return 2;
}

bool parseNumber(std::string_view text, double& out) {
    const std::string copy(text);
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    return !copy.empty() && end == copy.c_str() + copy.size();
}

}  // namespace

int runDyno(Arguments arguments) {
    DynoRequest request;
    std::vector<std::string_view> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--game" && i + 1 < arguments.size()) {
            request.folder = std::string(arguments[++i]);
        } else if (arguments[i] == "--size" && i + 1 < arguments.size()) {
            if (!parseNumber(arguments[++i], request.size)) return usage();
        } else {
            positional.push_back(arguments[i]);
        }
    }
    if (request.folder.empty() || positional.size() != 2) return usage();
    request.pack = std::string(positional[0]);
    const std::string_view id = positional[1];
    const bool hex = id.starts_with("0x") || id.starts_with("0X");
    const auto parsed = std::from_chars(id.data() + (hex ? 2 : 0), id.data() + id.size(), request.id, hex ? 16 : 10);
    if (parsed.ec != std::errc() || parsed.ptr != id.data() + id.size()) return usage();
    const auto text = describeDyno(request);
    if (!text) return failWith(text.error());
    return printAnswer(*text);
}

}  // namespace velk::tool
