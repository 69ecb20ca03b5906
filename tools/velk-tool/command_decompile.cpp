// velk-tool decompile FILE: the Java source of every class in a compiled
// script file, in file order, one empty line between classes. Methods that
// could not be rebuilt are reported on standard error and make the exit
// status 1; a file that does not read fails with its message.
#include <cstdio>

#include "engine/script/tufa/tufa_decompiler.h"
#include "engine/script/tufa/tufa_reader.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {

int runDecompile(Arguments arguments) {
    if (arguments.size() != 1) return failWith(Error("usage: velk-tool decompile FILE"));
    const auto bytes = readFile(arguments[0]);
    if (!bytes) return failWith(bytes.error());
    const auto classes = tufa::readTufaFile(*bytes);
    if (!classes) return failWith(classes.error());

    bool incomplete = false;
    for (std::size_t i = 0; i < classes->size(); ++i) {
        const auto decompiled = tufa::decompileClass((*classes)[i]);
        if (!decompiled) return failWith(decompiled.error());
        if (i > 0) std::fputc('\n', stdout);
        std::fwrite(decompiled->source.data(), 1, decompiled->source.size(), stdout);
        std::fflush(stdout);
        for (const std::string& diagnostic : decompiled->diagnostics) std::fprintf(stderr, "%s\n", diagnostic.c_str());
        incomplete = incomplete || !decompiled->diagnostics.empty();
    }
    return incomplete ? 1 : 0;
}

}  // namespace velk::tool
