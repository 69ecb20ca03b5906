// velk-tool dyno --game DIR PACK ID [--size N]: the torque and power table
// of an engine. (PACK, ID) is the engine part's resource, or a car's, whose
// stock assembly's engine part is taken (engine/vehicle/dyno_report.h).
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/data/resource_store.h"
#include "engine/data/virtual_file_system.h"
#include "engine/script/game_scripts.h"
#include "engine/vehicle/dyno_natives.h"
#include "engine/vehicle/dyno_report.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {
namespace {

// Table size used when no --size is given; it is passed unchanged to carDyno as its size argument.
constexpr double kDefaultTableSize = 100;

// Parsed command line for one dyno run; id stays 0 and size stays at the default until runDyno
// fills them in.
struct DynoRequest {
    std::string folder;
    std::string pack;
    std::uint32_t id = 0;
    double size = kDefaultTableSize;
};

// Builds a resource store over the folder, indexes every catalogue file's path in the virtual file
// system, then creates the script runtime. It runs carDyno through completePartLookup and turns a
// Ready attempt's report into JSON. Any failure on the way returns early through TRY.
Result<std::string> describeDyno(const DynoRequest& request) {
    const std::filesystem::path root = request.folder;
    if (!std::filesystem::is_directory(root)) return fail("Not a folder: " + request.folder);
    ResourceStore store(GameCatalogue(listFolder(root)));
    VirtualFileSystem files;
    for (const CatalogueRecord& record : store.catalogue().files()) files.indexOriginalPath(record.path);
    // Paths are relative to the game folder; the script fetcher calls done at once with the same
    // bytes, so script loading never waits.
    const vehicle::PartFileReader read = [root](const std::string& path) { return readFileBytes((root / path).string()); };
    script::FileFetcher fetch = [read](const std::string& path, auto done) { done(read(path)); };
    auto scripts = TRY(script::GameScripts::create(store, files, fetch));
    script::JavaRuntime& runtime = scripts->runtime();
    // The dyno natives must be bound before any script runs, because DynoData.calcDyno is a native
    // method; its own errors, such as an invalid table size, come back through this run.
    TRY(vehicle::registerDynoNatives(runtime.natives()));
    vehicle::PartFiles partFiles(store.catalogue());
    vehicle::PartAssembler assembler(store, partFiles);

    // Reading is synchronous here: every lookup completes, every script loads at once.
    const auto attempt = TRY(vehicle::completePartLookup<vehicle::DynoAttempt>(store, partFiles, read, [&] {
        return vehicle::carDyno(*scripts, assembler, store, request.pack, request.id, request.size);
    }));
    // A lookup that finishes without a Ready attempt is reported as a script that could not be
    // loaded.
    if (attempt.state != vehicle::DynoAttempt::State::Ready) {
        return fail("Cannot load the script of " + request.pack + ":" + std::to_string(request.id));
    }
    std::string json = vehicle::dynoReportJson(attempt.report);
    // The runtime is disposed only after the report has been turned into text.
    runtime.dispose();
    return json;
}

int usage() {
    std::fprintf(stderr, "usage: velk-tool dyno --game DIR PACK ID [--size N]\n");
    return 2;
}

// strtod needs a terminated string, and a string_view may not be one, hence the copy. The number
// is accepted only when the text is non-empty and is read to its end: "70" passes, "70x" and ""
// fail. out is written even when the check fails.
bool parseNumber(std::string_view text, double& out) {
    const std::string copy(text);
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    return !copy.empty() && end == copy.c_str() + copy.size();
}

}  // namespace

// --game and --size each take the next word. A flag given as the last word has no value, so it is
// kept as a positional. Exactly two positionals must remain, PACK then ID.
int runDyno(Arguments arguments) {
    DynoRequest request;
    std::vector<std::string_view> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--game" && i + 1 < arguments.size()) {
            request.folder = std::string(arguments[++i]);
        } else if (arguments[i] == "--size" && i + 1 < arguments.size()) {
            if (!parseNumber(arguments[++i], request.size)) return usage();
        } else {
            positional.push_back(arguments[i]);
        }
    }
    if (request.folder.empty() || positional.size() != 2) return usage();
    request.pack = std::string(positional[0]);
    const std::string_view id = positional[1];
    // A 0x or 0X prefix switches to base 16, so "0x5" and "5" give the same id. "x5" and ids with
    // trailing characters are rejected, and from_chars also rejects values that overflow uint32.
    const bool hex = id.starts_with("0x") || id.starts_with("0X");
    const auto parsed = std::from_chars(id.data() + (hex ? 2 : 0), id.data() + id.size(), request.id, hex ? 16 : 10);
    if (parsed.ec != std::errc() || parsed.ptr != id.data() + id.size()) return usage();
    // Usage errors exit with 2; a failure from describeDyno goes through failWith, which the tests
    // show exits with 1.
    const auto text = describeDyno(request);
    if (!text) return failWith(text.error());
    return printAnswer(*text);
}

}  // namespace velk::tool
