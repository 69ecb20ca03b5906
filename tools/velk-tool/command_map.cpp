// velk-tool map --game DIR MAP.rpk: loads a map as the game would and prints
// what it holds as JSON: its sources, mesh sources and triangles, object
// groups with their placement counts, props, sound emitters, traffic
// fixtures and warnings.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/world/map_ground_sink.h"
#include "engine/world/map_load.h"
#include "engine/world/map_load_json.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {
namespace {

int usage() {
    std::fprintf(stderr, "usage: velk-tool map --game DIR MAP.rpk\n");
    return 2;
}

}  // namespace

int runMap(Arguments arguments) {
    std::string folder;
    std::vector<std::string_view> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--game" && i + 1 < arguments.size()) {
            folder = std::string(arguments[++i]);
        } else {
            positional.push_back(arguments[i]);
        }
    }
    if (folder.empty() || positional.size() != 1) return usage();
    const std::filesystem::path root = folder;
    if (!std::filesystem::is_directory(root)) return failWith(Error("Not a folder: " + folder));
    ResourceStore store(GameCatalogue(listFolder(root)));
    world::MapFiles files(store.catalogue());
    const world::MapFileReader read = [root](const std::string& path) { return readFileBytes((root / path).string()); };
    world::MapGroundIndices ground;  // movable objects settle on the ground as the game loads them
    const auto load = world::loadMapReading(store, files, read, positional[0], {}, &ground.sink);
    if (!load) return failWith(load.error());
    return printAnswer(world::mapLoadJson(*load));
}

}  // namespace velk::tool
