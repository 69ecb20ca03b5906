// velk-tool sdat FILE: an SDAT container's header, tables and whether it
// re-encodes to the same bytes, as JSON.
#include "engine/data/data_json.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {

int runSdat(Arguments arguments) {
    if (arguments.size() != 1) return failWith(Error("usage: velk-tool sdat FILE"));
    const auto bytes = readFile(arguments[0]);
    if (!bytes) return failWith(bytes.error());
    const auto container = parseSdat(*bytes);
    if (!container) return failWith(container.error());
    return printAnswer(sdatJson(*container, *bytes));
}

}  // namespace velk::tool
