// velk-tool rpak FILE: the pack's dependencies, entries (with their
// properties) and warnings as JSON.
#include <cstdio>

#include "engine/data/data_json.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {

int runRpak(Arguments arguments) {
    if (arguments.size() != 1) return failWith(Error("usage: velk-tool rpak FILE"));
    const auto bytes = readFile(arguments[0]);
    if (!bytes) return failWith(bytes.error());
    const auto pack = parseRpak(*bytes);
    if (!pack) return failWith(pack.error());
    // Megabytes of JSON for a large pack: written out as it is made.
    JsonWriter json([](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
    writeRpakJson(*pack, json);
    json.finish();
    return printAnswer("");
}

}  // namespace velk::tool
