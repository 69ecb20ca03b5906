// velk-tool pack-path TEXT: the normalised pack path, as a JSON string.
#include "engine/data/game_path.h"
#include "engine/data/json_writer.h"
#include "tools/velk-tool/commands.h"

namespace velk::tool {

int runPackPath(Arguments arguments) {
    if (arguments.size() != 1) return failWith(Error("usage: velk-tool pack-path TEXT"));
    const auto path = normalizePackPath(arguments[0]);
    if (!path) return failWith(path.error());
    return printAnswer(jsonString(*path));
}

}  // namespace velk::tool
