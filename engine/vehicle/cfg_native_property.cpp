// The `native` property: how a resource names the CFG file that describes it.
#include "engine/base/ascii.h"
#include "engine/data/game_path.h"
#include "engine/vehicle/part_config.h"

namespace velk::vehicle {

Result<std::optional<NativeCfgRef>> parseNativeProperty(std::string_view value) {
    value = trimAsciiSpace(value);
    std::size_t wordEnd = 0;
    while (wordEnd < value.size() && !isAsciiSpace(value[wordEnd])) ++wordEnd;
    const std::string_view word = value.substr(0, wordEnd);
    const std::string_view path = trimAsciiSpace(value.substr(wordEnd));
    NativeCfgRef ref;
    if (equalsIgnoringAsciiCase(word, "car")) ref.kind = NativeKind::Car;
    else if (equalsIgnoringAsciiCase(word, "part")) ref.kind = NativeKind::Part;
    else return std::optional<NativeCfgRef>{};
    // The word and the path are separated by white space, so an empty path
    // means there was none.
    if (path.size() < 4 || !equalsIgnoringAsciiCase(path.substr(path.size() - 4), ".cfg")) {
        return std::optional<NativeCfgRef>{};
    }
    ref.path = TRY(normalizeGamePath(path));
    return std::optional<NativeCfgRef>{std::move(ref)};
}

}  // namespace velk::vehicle
