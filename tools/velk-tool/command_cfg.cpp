// velk-tool cfg FILE: a CFG file (or an ICFG payload saved from a pack) as
// its PartConfig in JSON.
#include <algorithm>
#include <cstdio>

#include "engine/vehicle/part_config.h"
#include "engine/vehicle/part_config_json.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {
namespace {

bool isIcfgPayload(Bytes bytes) {
    static constexpr std::uint8_t kMagic[] = {'I', 'C', 'F', 'G'};
    return bytes.size() >= 4 && std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin());
}

Result<std::string> describeCfg(std::string_view path) {
    const auto file = TRY(readFile(path));
    const Bytes bytes = file.bytes();
    const vehicle::PartConfig config =
        TRY(isIcfgPayload(bytes) ? vehicle::parseIcfgPayload(bytes) : vehicle::parseCfgBytes(bytes));
    return vehicle::partConfigJson(config);
}

}  // namespace

int runCfg(Arguments arguments) {
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: velk-tool cfg FILE\n");
        return 2;
    }
    const auto text = describeCfg(arguments[0]);
    if (!text) return failWith(text.error());
    return printAnswer(*text);
}

}  // namespace velk::tool
