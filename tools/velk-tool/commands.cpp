#include "tools/velk-tool/commands.h"

#include <array>
#include <cstdio>

namespace velk::tool {

int runVersion(Arguments arguments);

std::span<const Command> commands() {
    static constexpr std::array kCommands = {
        Command{"--version", "", runVersion},
    };
    return kCommands;
}

int failWith(const Error& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.message().c_str());
    return 1;
}

}  // namespace velk::tool
