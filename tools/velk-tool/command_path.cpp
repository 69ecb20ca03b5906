// velk-tool path TEXT: the normalised game path, as a JSON string.
#include "engine/data/game_path.h"
#include "engine/data/json_writer.h"
#include "tools/velk-tool/commands.h"

namespace velk::tool {

int runPath(Arguments arguments) {
    if (arguments.size() != 1) return failWith(Error("usage: velk-tool path TEXT"));
    const auto path = normalizeGamePath(arguments[0]);
    if (!path) return failWith(path.error());
    return printAnswer(jsonString(*path));
}

}  // namespace velk::tool
