/*
 * Prints the tool name and the engine version, then returns 0.
 */
#include <cstdio>

#include "engine/base/version.h"
#include "tools/velk-tool/commands.h"

namespace velk::tool {

int runVersion(Arguments) {
    std::printf("velk-tool %s\n", kVersion);
    return 0;
}

}  // namespace velk::tool
