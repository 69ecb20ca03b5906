/*
 * Serialises an RpakPack: the magic and a fixed word, the dependency count and a zero count,
 * 64-byte dependency records, then the table's byte size, the entry count, eight zero bytes, the
 * table and the payloads back to back. The table is built in its own writer so its size is known
 * for the header, and each entry's absolute payload offset is patched in afterwards.
 */
#include "tools/forge/writers/rpak_writer.h"

#include "tools/forge/writers/byte_writer.h"

namespace velk::forge {

std::vector<std::uint8_t> writeRpak(const RpakPack& pack) {
    ByteWriter out;
    out.ascii("RPAK");
    out.u32(0x200);
    // All dependencies in the first table; the second is empty.
    out.u32(static_cast<std::uint32_t>(pack.dependencies.size()));
    out.u32(0);
    for (const RpakDependency& dependency : pack.dependencies) {
        out.u32(dependency.id);
        out.fixedText(dependency.path, 56);
        out.u32(dependency.trailer);
    }

    ByteWriter toc;
    std::vector<std::size_t> offsetFields;
    for (const RpakEntry& entry : pack.entries) {
        toc.u32(entry.superId);
        toc.u32(entry.typeId);
        toc.u8(entry.type);
        toc.u8(entry.transform ? 1 : 0);
        toc.f32(entry.compatibility);
        offsetFields.push_back(toc.size());
        toc.u32(0);
        toc.u32(static_cast<std::uint32_t>(entry.payload.size()));
        // The length byte counts a trailing NUL, so the alias "Kart" takes 1 + 5 bytes.
        const std::size_t aliasLength = entry.alias.size() + 1;
        toc.u8(static_cast<std::uint8_t>(aliasLength));
        toc.fixedText(entry.alias, aliasLength);
        if (entry.transform) {
            for (float value : *entry.transform) toc.f32(value);
        }
    }

    out.u32(static_cast<std::uint32_t>(toc.size()));
    out.u32(static_cast<std::uint32_t>(pack.entries.size()));
    out.zeros(8);
    const std::size_t tocStart = out.size();
    // Offsets are absolute: a table ending at 200 followed by payloads of 10 and 6 bytes gives
    // offsets 200 and 210.
    std::size_t payloadOffset = tocStart + toc.size();
    for (std::size_t i = 0; i < pack.entries.size(); ++i) {
        toc.patchU32(offsetFields[i], static_cast<std::uint32_t>(payloadOffset));
        payloadOffset += pack.entries[i].payload.size();
    }
    out.raw(toc.bytes());
    for (const RpakEntry& entry : pack.entries) out.raw(entry.payload);
    return out.take();
}

std::vector<std::uint8_t> propertyText(const std::vector<std::pair<std::string, std::string>>& properties) {
    std::string text;
    // Lines end in CRLF; no properties give an empty result.
    for (const auto& [key, value] : properties) text += key + " " + value + "\r\n";
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace velk::forge
