// velk-tool COMMAND [ARGUMENTS...]: the engine core on the command line.
#include <cstdio>
#include <string_view>
#include <vector>

#include "tools/velk-tool/commands.h"

int main(int argc, char** argv) {
    // Drops the program name, so a command sees only the words after its own name.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (!arguments.empty()) {
        for (const auto& command : velk::tool::commands()) {
            // The first command whose name equals the first word runs with the remaining words.
            if (command.name == arguments.front()) return command.run(std::span(arguments).subspan(1));
        }
    }
    // With no word or an unknown one, the usage listing goes to standard error and the exit status
    // is 2.
    std::fprintf(stderr, "usage: velk-tool COMMAND [ARGUMENTS...]\ncommands:\n");
    for (const auto& command : velk::tool::commands()) {
        std::fprintf(stderr, "  %.*s %.*s\n", int(command.name.size()), command.name.data(), int(command.usage.size()),
                     command.usage.data());
    }
    return 2;
}
