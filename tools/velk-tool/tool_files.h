// Files for the command-line tool: the core itself never reads files, so
// the commands read them here and hand the core the bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/result.h"

namespace velk::tool {

// The whole file, or "Cannot read {path}: {reason}".
Result<std::vector<std::uint8_t>> readFileBytes(std::string_view path);

}  // namespace velk::tool
