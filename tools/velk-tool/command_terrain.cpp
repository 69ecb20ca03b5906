// velk-tool terrain --game DIR MAP.rpk X Z [LIMIT]: loads a map as the game
// would and prints the drivable surface under (x, z) as JSON: its height,
// normal and kind, with a limit the highest one no more than half a metre
// above it (box tops included, as for a wheel); null where there is none.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/world/map_ground_sink.h"
#include "engine/world/map_load.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {
namespace {

// Malformed arguments exit with 2, unlike the 1 that failWith returns when a well-formed request
// fails.
int usage() {
    std::fprintf(stderr, "usage: velk-tool terrain --game DIR MAP.rpk X Z [LIMIT]\n");
    return 2;
}

// strtod needs a terminated string, hence the copy. Empty text, trailing characters such as "1x"
// and non-finite values such as "nan" all give nullopt.
std::optional<double> number(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// to_chars writes the shortest form that reads back the same value, so 5.0 prints as 5, as the
// expected JSON shows.
std::string json(double value) {
    char buffer[32];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

const char* kindName(vehicle::SurfaceKind kind) {
    switch (kind) {
    case vehicle::SurfaceKind::Dirt: return "dirt";
    case vehicle::SurfaceKind::Grass: return "grass";
    // Road falls out of the switch, so any value not listed also prints as road.
    case vehicle::SurfaceKind::Road: break;
    }
    return "road";
}

}  // namespace

int runTerrain(Arguments arguments) {
    std::string folder;
    std::vector<std::string_view> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // A --game with no word after it is kept as a positional word, and a later --game replaces
        // an earlier one.
        if (arguments[i] == "--game" && i + 1 < arguments.size()) {
            folder = std::string(arguments[++i]);
        } else {
            positional.push_back(arguments[i]);
        }
    }
    // The positional words are MAP, X, Z and an optional LIMIT.
    if (folder.empty() || positional.size() < 3 || positional.size() > 4) return usage();
    std::optional<double> x = number(positional[1]), z = number(positional[2]);
    std::optional<double> limit;
    if (positional.size() == 4) {
        limit = number(positional[3]);
        if (!limit) return usage();
    }
    if (!x || !z) return usage();
    const std::filesystem::path root = folder;
    if (!std::filesystem::is_directory(root)) return failWith(Error("Not a folder: " + folder));

    ResourceStore store(GameCatalogue(listFolder(root)));
    world::MapFiles files(store.catalogue());
    const world::MapFileReader read = [root](const std::string& path) { return readFileBytes((root / path).string()); };
    world::MapGroundIndices ground;
    // Loading fills the terrain and collision through ground.sink, so prepare must follow the load
    // and come before sample.
    const auto load = world::loadMapReading(store, files, read, positional[0], {}, &ground.sink);
    if (!load) return failWith(load.error());
    ground.terrain.prepare();

    // With a limit, the highest surface not far above it is chosen. At (5, 5) the deck at 4 m wins
    // without a limit, and a limit of 2 gives the ground at 0.
    const std::optional<vehicle::GroundSample> hit = ground.terrain.sample(*x, *z, limit);
    std::string out = "{\"x\":" + json(*x) + ",\"z\":" + json(*z) + ",\"limit\":" + (limit ? json(*limit) : "null");
    if (hit) {
        out += ",\"height\":" + json(hit->height) + ",\"normal\":[" + json(hit->normal[0]) + "," + json(hit->normal[1]) +
               "," + json(hit->normal[2]) + "],\"kind\":\"" + kindName(hit->surface) + "\"";
    } else {
        out += ",\"height\":null,\"normal\":null,\"kind\":null";
    }
    // The face, wall and box counts are appended whether or not a surface was hit.
    out += ",\"faces\":" + std::to_string(ground.terrain.faceCount()) +
           ",\"walls\":" + std::to_string(ground.collision.wallCount()) +
           ",\"boxes\":" + std::to_string(ground.collision.boxCount()) + "}";
    return printAnswer(out);
}

}  // namespace velk::tool
