/*
 * Turns parsed meshes, textures and texture lists into answers for the shell. For a mesh package,
 * JsonWriter builds the description while one ArrayBlob gathers every mesh's arrays, each padded
 * to four bytes, and the JSON records where each array lands. velk_scx_parse then puts the JSON
 * length first and aligns the blob after the text. The image decoders share answerImage for the
 * width, height and pixel layout, and the PTX exports describe byte spans of their input as
 * [offset, size] pairs. Any parser failure goes straight to answerError.
 */
#include "engine/abi/formats_exports.h"

#include <cstring>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/abi/answer.h"
#include "engine/data/json_writer.h"
#include "engine/formats/dds_decoder.h"
#include "engine/formats/ptx_reader.h"
#include "engine/formats/scx_reader.h"
#include "engine/formats/texture_list.h"
#include "engine/formats/tga_decoder.h"

namespace {

using velk::abi::answer;
using velk::abi::answerError;

velk::Bytes view(const std::uint8_t* bytes, std::uint32_t size) { return velk::Bytes(bytes, size); }

// The array data of a mesh package, with JSON entries pointing into it.
class ArrayBlob {
public:
    // Writes [byte offset, element count] for the array at the blob's current end, then appends
    // its raw bytes and zero fills to the next multiple of 4, so every array starts aligned: 9 u8
    // colours take (9 + 3) & ~3 = 12 bytes, and the next array starts 12 bytes later.
    template <typename T>
    void add(velk::JsonWriter& json, std::string_view name, const std::vector<T>& values) {
        // Raw byte copies are only sound for trivially copyable element types.
        static_assert(std::is_trivially_copyable_v<T>);
        json.key(name).beginArray().value(std::uint64_t{data_.size()}).value(std::uint64_t{values.size()}).endArray();
        const std::size_t bytes = values.size() * sizeof(T);
        const std::size_t at = data_.size();
        data_.resize(at + ((bytes + 3) & ~std::size_t{3}), 0);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes; the entry still records count 0 at the current offset.
        if (bytes > 0) std::memcpy(data_.data() + at, values.data(), bytes);
    }

    // An absent array becomes JSON null and takes no space in the blob.
    template <typename T>
    void addOptional(velk::JsonWriter& json, std::string_view name, const std::optional<std::vector<T>>& values) {
        if (values) {
            add(json, name, *values);
        } else {
            json.key(name).null();
        }
    }

    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

// Writes a texture slot as an object with its index, channel, tiling and UV scale and offset, or
// null when the mesh has no such slot.
void writeSlot(velk::JsonWriter& json, std::string_view name, const std::optional<velk::ScxTextureSlot>& slot) {
    json.key(name);
    if (!slot) {
        json.null();
        return;
    }
    json.beginObject().key("index").value(slot->index).key("channel").value(slot->channel);
    json.key("tiling").value(slot->tiling).key("scaleU").value(slot->scaleU).key("scaleV").value(slot->scaleV);
    json.key("offsetU").value(slot->offsetU).key("offsetV").value(slot->offsetV).endObject();
}

void writeIndex(velk::JsonWriter& json, std::string_view name, const std::optional<std::uint32_t>& index) {
    json.key(name);
    if (index) {
        json.value(*index);
    } else {
        json.null();
    }
}

// Blob offsets continue across meshes because one blob is shared, so only the first mesh's
// positions start at 0; the order of the add calls below fixes where each array lands.
void writeMesh(velk::JsonWriter& json, ArrayBlob& blob, std::uint32_t version, const velk::ScxMesh& mesh) {
    json.beginObject().key("name").value(mesh.name);
    json.key("diffuse").beginArray();
    for (float c : mesh.diffuse) json.value(c);
    json.endArray();
    json.key("textureIndex").value(mesh.textureIndex);
    writeSlot(json, "textureMap", mesh.textureMap);
    json.key("paintMask").value(mesh.paintMask);
    json.key("materialFlags").value(mesh.materialFlags);
    writeIndex(json, "materialType", mesh.materialType);
    writeIndex(json, "alphaReference", mesh.alphaReference);
    writeIndex(json, "reflectionIndex", mesh.reflectionIndex);
    json.key("reflectionStrength").value(mesh.reflectionStrength);
    writeSlot(json, "reflectionMap", mesh.reflectionMap);
    writeIndex(json, "selfIllumIndex", mesh.selfIllumIndex);
    writeSlot(json, "selfIllumMap", mesh.selfIllumMap);
    writeIndex(json, "illuminationIndex", mesh.illuminationIndex);
    writeSlot(json, "illuminationMap", mesh.illuminationMap);
    writeIndex(json, "lightmapIndex", mesh.lightmapIndex);
    writeSlot(json, "lightmapMap", mesh.lightmapMap);
    writeIndex(json, "mixIndex", mesh.mixIndex);
    writeSlot(json, "mixMap", mesh.mixMap);
    writeIndex(json, "layer2Index", mesh.layer2Index);
    writeIndex(json, "textureChannel", mesh.textureChannel);
    writeIndex(json, "layer2Channel", mesh.layer2Channel);
    // How the renderer treats the material, decided here once for every caller.
    json.key("alphaUsable").value(velk::scxTextureAlphaUsable(version, mesh));
    json.key("alphaTest").value(velk::scxAlphaTestThreshold(version, mesh));
    json.key("paintMasked").value(velk::scxPaintMasked(version, mesh));

    json.key("arrays").beginObject();
    blob.add(json, "positions", mesh.positions);
    blob.add(json, "normals", mesh.normals);
    blob.add(json, "uv", mesh.uv);
    blob.addOptional(json, "uv2", mesh.uv2);
    blob.addOptional(json, "uv3", mesh.uv3);
    blob.addOptional(json, "colors", mesh.colors);
    blob.add(json, "indices", mesh.indices);
    blob.add(json, "bonePalette", mesh.bonePalette);
    blob.add(json, "boneIndices", mesh.boneIndices);
    blob.add(json, "boneWeights", mesh.boneWeights);
    json.endObject().endObject();
}

void appendU32(std::string& out, std::uint32_t value) {
    // Little-endian, low byte first, so 6 becomes 06 00 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A failed decode passes its message through; otherwise 8 bytes of width and height come before
// the pixels.
VelkStatus answerImage(velk::Result<velk::RgbaImage>&& image) {
    if (!image) return answerError(image);
    std::string out;
    out.reserve(8 + image->pixels.size());
    appendU32(out, image->width);
    appendU32(out, image->height);
    out.append(image->pixels.begin(), image->pixels.end());
    return answer(std::move(out));
}

void writeSpan(velk::JsonWriter& json, velk::PtxSpan span) {
    json.beginArray().value(span.offset).value(span.size).endArray();
}

}  // namespace

extern "C" {

// A parse failure answers its message before any JSON is written.
VelkStatus velk_scx_parse(const std::uint8_t* bytes, std::uint32_t size) {
    auto model = velk::parseScx(view(bytes, size));
    if (!model) return answerError(model);
    velk::JsonWriter json;
    ArrayBlob blob;
    json.beginObject().key("version").value(model->version).key("warnings").beginArray();
    for (const auto& warning : model->warnings) json.value(warning);
    json.endArray().key("meshes").beginArray();
    for (const auto& mesh : model->meshes) writeMesh(json, blob, model->version, mesh);
    json.endArray().endObject();

    const std::string& text = json.text();
    std::string out;
    // A 150-byte JSON text gives 4 + 150 = 154 bytes, padded to 156, so the blob and with it each
    // 4-aligned array offset starts on a multiple of 4 in the answer; the reserve allows for up to
    // 3 padding bytes.
    out.reserve(4 + text.size() + 3 + blob.data().size());
    appendU32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
    out.resize((out.size() + 3) & ~std::size_t{3}, '\0');
    out.append(blob.data().begin(), blob.data().end());
    return answer(std::move(out));
}

// Levels come out in the parser's order; alpha is null for a level without an alpha span.
VelkStatus velk_ptx_parse(const std::uint8_t* bytes, std::uint32_t size) {
    const auto image = velk::parsePtx(view(bytes, size));
    if (!image) return answerError(image);
    velk::JsonWriter json;
    json.beginObject().key("width").value(image->width).key("height").value(image->height);
    json.key("levels").beginArray();
    for (const auto& level : image->levels) {
        json.beginObject().key("color");
        writeSpan(json, level.color);
        json.key("alpha");
        if (level.alpha) {
            writeSpan(json, *level.alpha);
        } else {
            json.null();
        }
        json.endObject();
    }
    json.endArray().endObject();
    return answer(json.take());
}

VelkStatus velk_ptx_check_decoded(std::uint32_t width, std::uint32_t height, std::uint32_t colorWidth,
                                  std::uint32_t colorHeight, std::uint32_t alphaWidth, std::uint32_t alphaHeight) {
    // The image carries only the header's width and height, which is all this check is given;
    // alphaHeight is ignored when alphaWidth is 0.
    velk::PtxImage image;
    image.width = width;
    image.height = height;
    std::optional<velk::DecodedSize> alpha;
    if (alphaWidth != 0) alpha = velk::DecodedSize{alphaWidth, alphaHeight};
    const auto checked = velk::checkPtxDecodedSize(image, {colorWidth, colorHeight}, alpha);
    return checked ? answer({}) : answerError(checked);
}

VelkStatus velk_lamp_flare_parse(const std::uint8_t* bytes, std::uint32_t size, const char* path,
                                 std::uint32_t pathSize) {
    const auto flare = velk::parseLampFlarePtx(view(bytes, size), std::string_view(path, pathSize));
    if (!flare) return answerError(flare);
    velk::JsonWriter json;
    json.beginObject().key("color");
    writeSpan(json, flare->color);
    json.key("alpha");
    writeSpan(json, flare->alpha);
    json.endObject();
    return answer(json.take());
}

VelkStatus velk_dds_decode(const std::uint8_t* bytes, std::uint32_t size) {
    return answerImage(velk::decodeDdsRgba(view(bytes, size)));
}

VelkStatus velk_tga_decode(const std::uint8_t* bytes, std::uint32_t size) {
    return answerImage(velk::decodeTga(view(bytes, size)));
}

VelkStatus velk_texture_list_parse(const std::uint8_t* bytes, std::uint32_t size, const char* scxPath,
                                   std::uint32_t scxPathSize) {
    const std::vector<std::string> lines = velk::parseTextureList(view(bytes, size));
    const std::vector<std::string> relative = velk::resolveTextureList(
        lines, std::string_view(scxPath, scxPathSize), [](std::string_view) { return false; });
    velk::JsonWriter json;
    json.beginArray();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        json.beginObject().key("line").value(lines[i]).key("relative").value(relative[i]).endObject();
    }
    json.endArray();
    return answer(json.take());
}
}
