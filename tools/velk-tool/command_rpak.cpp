// velk-tool rpak FILE: the pack's dependencies, entries (with their
// properties) and warnings as JSON.
#include <cstdio>

#include "engine/data/data_json.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {

int runRpak(Arguments arguments) {
    if (arguments.size() != 1) return failWith(Error("usage: velk-tool rpak FILE"));
    const auto bytes = readFileBytes(arguments[0]);
    if (!bytes) return failWith(bytes.error());
    const auto pack = parseRpak(*bytes);
    if (!pack) return failWith(pack.error());
    std::printf("%s\n", rpakJson(*pack).c_str());
    return 0;
}

}  // namespace velk::tool
