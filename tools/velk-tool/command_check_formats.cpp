// The readers `velk-tool check` runs: the same functions the other
// commands and the engine read each format with, nothing parsed twice.
#include "tools/velk-tool/command_check_formats.h"

#include <algorithm>
#include <array>

#include "engine/base/ascii.h"
#include "engine/data/game_path.h"
#include "engine/data/resource_store.h"
#include "engine/data/rpak_reader.h"
#include "engine/data/sdat.h"
#include "engine/formats/dds_decoder.h"
#include "engine/formats/ptx_reader.h"
#include "engine/formats/scx_reader.h"
#include "engine/formats/tga_decoder.h"
#include "engine/script/java/java_parser.h"
#include "engine/script/tufa/tufa_decompiler.h"
#include "engine/script/tufa/tufa_reader.h"
#include "engine/vehicle/part_config.h"
#include "engine/world/map_load.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {
namespace {

std::string fullPath(const CheckContext& context, const std::string& path) { return (context.root / path).string(); }

// The file read whole and handed to the format's reader.
template <auto read>
Result<void> checkWith(const CheckContext& context, const std::string& path) {
    const auto file = TRY(readFile(fullPath(context, path)));
    TRY(read(file.bytes()));
    return {};
}

Result<ScxModel> checkedMesh(Bytes bytes) { return parseScx(bytes, ScxGeometry::Checked); }

Result<java::ParsedProgram> parsedSource(Bytes bytes) {
    return java::parseJava(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Every class of the file decompiles with every method rebuilt, and the
// rebuilt source parses as the script runtime would parse it.
Result<void> checkCompiledClasses(const CheckContext& context, const std::string& path) {
    const auto bytes = TRY(readFile(fullPath(context, path)));
    const auto classes = TRY(tufa::readTufaFile(bytes));
    for (const tufa::TufaClass& compiled : classes) {
        const tufa::DecompiledClass decompiled = TRY(tufa::decompileClass(compiled));
        if (!decompiled.diagnostics.empty()) return std::unexpected(Error(decompiled.diagnostics.front()));
        if (auto parsed = java::parseJava(decompiled.source); !parsed) {
            return std::unexpected(Error("The decompiled " + decompiled.name + " does not parse: " + parsed.error().message()));
        }
    }
    return {};
}

// A map loads as the game loads it, with every file it names read from the
// installation.
Result<void> checkMap(const CheckContext& context, const std::string& path) {
    ResourceStore store(GameCatalogue(*context.records));
    world::MapFiles files(store.catalogue());
    const std::filesystem::path root = context.root;
    const world::MapFileReader read = [root](const std::string& name) { return readFileBytes((root / name).string()); };
    TRY(world::loadMapReading(store, files, read, path, {}, nullptr));
    return {};
}

constexpr std::array kFormats = {
    CheckedFormat{"rpk", checkWith<parseRpak>},
    CheckedFormat{"map", checkMap},
    CheckedFormat{"scx", checkWith<checkedMesh>},
    CheckedFormat{"ptx", checkWith<parsePtx>},
    CheckedFormat{"dds", checkWith<decodeDdsRgba>},
    CheckedFormat{"tga", checkWith<decodeTga>},
    CheckedFormat{"cfg", checkWith<vehicle::parseCfgBytes>},
    CheckedFormat{"class", checkCompiledClasses},
    CheckedFormat{"java", checkWith<parsedSource>},
    CheckedFormat{"sdat", checkWith<parseSdat>},
};

const CheckedFormat* formatNamed(std::string_view name) {
    const auto found = std::ranges::find(kFormats, name, &CheckedFormat::name);
    return found == kFormats.end() ? nullptr : &*found;
}

}  // namespace

std::span<const CheckedFormat> checkedFormats() { return kFormats; }

const CheckedFormat* formatOf(const CheckContext& context, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (hasExtension) {
        const std::string extension = asciiLower(std::string_view(path).substr(dot + 1));
        if (extension == "rpk" && asciiLower(std::string_view(path).substr(0, slash + 1)) == "maps/") {
            return formatNamed("map");
        }
        // "map" names the format of map packs, not an extension.
        if (extension != "map") {
            if (const CheckedFormat* format = formatNamed(extension)) return format;
        }
    }
    if (isVehicleSavePath(path)) return formatNamed("sdat");
    if (!asciiLower(path).starts_with("save/")) return nullptr;
    const auto bytes = readFile(fullPath(context, path));
    return bytes && looksLikeSdat(*bytes) ? formatNamed("sdat") : nullptr;
}

}  // namespace velk::tool
