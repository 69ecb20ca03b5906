// velk-tool scx FILE: the meshes of an SCX file as JSON.
#include <cstdio>

#include "engine/data/json_writer.h"
#include "engine/formats/scx_reader.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {
namespace {

Result<std::string> describeScx(std::string_view path) {
    const auto bytes = TRY(readFile(path));
    // The answer holds materials and counts: the geometry is checked as a
    // full parse checks it, but not decoded into arrays nobody reads.
    const ScxModel model = TRY(parseScx(bytes, ScxGeometry::Checked));
    JsonWriter json;
    json.beginObject().key("version").value(model.version).key("meshes").beginArray();
    for (const ScxMesh& mesh : model.meshes) {
        json.beginObject().key("name").value(mesh.name);
        json.key("vertexCount").value(std::uint64_t{mesh.vertexCount()});
        json.key("triangleCount").value(std::uint64_t{mesh.triangleCount()});
        json.key("textureIndex").value(mesh.textureIndex);
        json.key("diffuse").beginArray();
        for (float component : mesh.diffuse) json.value(component);
        json.endArray();
        json.key("paintMask").value(mesh.paintMask);
        json.key("materialFlags").value(mesh.materialFlags);
        json.endObject();
    }
    json.endArray().key("warnings").beginArray();
    for (const auto& warning : model.warnings) json.value(warning);
    json.endArray().endObject();
    return json.take();
}

}  // namespace

int runScx(Arguments arguments) {
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: velk-tool scx FILE\n");
        return 2;
    }
    const auto text = describeScx(arguments[0]);
    if (!text) return failWith(text.error());
    return printAnswer(*text);
}

}  // namespace velk::tool
