// velk-tool ptx FILE: the size and mip levels of a PTX texture as JSON.
#include <cstdio>

#include "engine/data/json_writer.h"
#include "engine/formats/ptx_reader.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {
namespace {

// Reads and parses the file, then writes width, height and one object per mip level with the color
// size and alpha size. alphaSize is 0 for a level without alpha. Read and parse errors return
// early through TRY.
Result<std::string> describePtx(std::string_view path) {
    const auto bytes = TRY(readFile(path));
    const PtxImage image = TRY(parsePtx(bytes));
    JsonWriter json;
    json.beginObject().key("width").value(image.width).key("height").value(image.height).key("levels").beginArray();
    for (const PtxLevel& level : image.levels) {
        json.beginObject().key("colorSize").value(level.color.size);
        json.key("alphaSize").value(level.alpha ? level.alpha->size : 0u).endObject();
    }
    json.endArray().endObject();
    return json.take();
}

}  // namespace

// Any argument count other than one prints usage and exits with 2; errors from describePtx go
// through failWith.
int runPtx(Arguments arguments) {
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: velk-tool ptx FILE\n");
        return 2;
    }
    const auto text = describePtx(arguments[0]);
    if (!text) return failWith(text.error());
    return printAnswer(*text);
}

}  // namespace velk::tool
