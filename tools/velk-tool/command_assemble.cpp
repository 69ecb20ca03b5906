// velk-tool assemble --game DIR PACK ID: the stock car of a car resource as
// the engine assembles it from its parts, as a JSON tree.
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "engine/vehicle/part_assembler.h"
#include "engine/vehicle/part_assembler_json.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {
namespace {

// A resource id in decimal or 0x-prefixed hexadecimal.
std::optional<std::uint32_t> parseId(std::string_view text) {
    // Accepts "0x" or "0X" for hexadecimal; empty text, a bare prefix, trailing characters or
    // overflow give nullopt, so "0x1A" is 26 and "x1" fails.
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

}  // namespace

Result<std::string> assembleCar(const std::filesystem::path& root, std::string_view pack, std::uint32_t id) {
    // A catalogue of the files listed under the game folder; part files and the assembler resolve
    // through the same store.
    ResourceStore store(GameCatalogue(listFolder(root)));
    vehicle::PartFiles files(store.catalogue());
    vehicle::PartAssembler assembler(store, files);
    // Part files are read relative to the game folder.
    const vehicle::PartFileReader read = [&root](const std::string& path) { return readFileBytes((root / path).string()); };
    // assembler.stock runs as the lookup callback, with the store, part files and reader passed
    // alongside; a failed lookup is returned as this function's error.
    auto assembly = vehicle::completePartLookup<vehicle::StockAssembly>(
        store, files, read, [&] { return assembler.stock(pack, id); });
    if (!assembly) return fail(assembly.error());
    return vehicle::assemblyJson(*assembly);
}

int runAssemble(Arguments arguments) {
    // Exactly four words with --game first, otherwise usage and status 2.
    if (arguments.size() != 4 || arguments[0] != "--game") {
        std::fprintf(stderr, "usage: velk-tool assemble --game DIR PACK ID\n");
        return 2;
    }
    const std::string folder(arguments[1]);
    // The folder is checked before the ID, so when both are wrong the folder message is printed.
    if (!std::filesystem::is_directory(folder)) return failWith(Error("Not a folder: " + folder));
    const auto id = parseId(arguments[3]);
    if (!id) return failWith(Error("Invalid resource ID: " + std::string(arguments[3])));
    const auto text = assembleCar(folder, arguments[2], *id);
    if (!text) return failWith(text.error());
    return printAnswer(*text);
}

}  // namespace velk::tool
