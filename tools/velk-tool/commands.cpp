/*
 * Holds the table of commands that main searches by name, and the two helpers that commands end
 * with: failWith writes an error as the last line on standard error and returns 1, and printAnswer
 * writes an answer with a line break and returns 0.
 */
#include "tools/velk-tool/commands.h"

#include <array>
#include <cstdio>

namespace velk::tool {

int runVersion(Arguments arguments);
int runJava(Arguments arguments);
int runGame(Arguments arguments);
int runPath(Arguments arguments);
int runPackPath(Arguments arguments);
int runRpak(Arguments arguments);
int runSdat(Arguments arguments);
int runScx(Arguments arguments);
int runPtx(Arguments arguments);
int runDecompile(Arguments arguments);
int runTree(Arguments arguments);
int runCfg(Arguments arguments);
int runDyno(Arguments arguments);
int runAssemble(Arguments arguments);
int runMap(Arguments arguments);
int runTerrain(Arguments arguments);
int runDrive(Arguments arguments);
int runCheck(Arguments arguments);

std::span<const Command> commands() {
    // It is a static constexpr array, so the span returned stays valid for the whole run; its
    // order is the order of the usage listing.
    static constexpr std::array kCommands = {
        Command{"--version", "", runVersion},
        Command{"java", "FILE.java Class.method | --game DIR Class.method", runJava},
        Command{"run", "--game DIR [--seconds N] [--until-text TEXT] [--changes]", runGame},
        Command{"path", "TEXT", runPath},
        Command{"pack-path", "TEXT", runPackPath},
        Command{"rpak", "FILE", runRpak},
        Command{"sdat", "FILE", runSdat},
        Command{"scx", "FILE", runScx},
        Command{"ptx", "FILE", runPtx},
        Command{"decompile", "FILE", runDecompile},
        Command{"tree", "FILE CLASS TREE", runTree},
        Command{"cfg", "FILE", runCfg},
        Command{"dyno", "--game DIR PACK ID [--size N]", runDyno},
        Command{"assemble", "--game DIR PACK ID", runAssemble},
        Command{"map", "--game DIR MAP.rpk", runMap},
        Command{"terrain", "--game DIR MAP.rpk X Z [LIMIT]", runTerrain},
        Command{"drive", "--input LOG [--hz N]", runDrive},
        Command{"check", "--game DIR [--json]", runCheck},
    };
    return kCommands;
}

int failWith(const Error& error) {
    // Flushing buffered standard output first keeps the error after the console text when both
    // streams reach the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.message().c_str());
    return 1;
}

int printAnswer(std::string_view text) {
    // fwrite with the length writes the view as it is, so the view needs no terminating null.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

}  // namespace velk::tool
