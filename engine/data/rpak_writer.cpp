/*
 * Serializes an RpakDraft in two passes. Aliases are first encoded and clipped so that the TOC
 * size, and therefore each payload's offset, is known before any record is written. The header,
 * dependency records, TOC and payloads are then appended in that order.
 */
#include "engine/data/rpak_writer.h"

#include <bit>
#include <cstring>

#include "engine/base/windows1252.h"
#include "engine/data/legacy_text.h"

namespace velk {

std::vector<std::uint8_t> propertyPayload(std::string_view text) { return encodeWindows1252(text); }

std::vector<std::uint8_t> writeRpak(const RpakDraft& draft) {
    std::vector<std::uint8_t> toc;
    std::vector<std::vector<std::uint8_t>> aliases;
    for (const auto& entry : draft.entries) {
        std::vector<std::uint8_t> alias = encodeWindows1252(entry.alias);
        // The reader takes the alias length from a single byte, so it can be at most 255.
        if (alias.size() > 255) alias.resize(255);
        aliases.push_back(std::move(alias));
    }
    std::size_t tocSize = 0;
    for (std::size_t i = 0; i < draft.entries.size(); ++i) {
        // 23 fixed bytes, the alias and 48 more for twelve floats; this must match the records
        // written below.
        tocSize += 23 + aliases[i].size() + (draft.entries[i].transform ? 48 : 0);
    }

    std::vector<std::uint8_t> out = {'R', 'P', 'A', 'K'};
    appendU32(out, RpakFile::kVersion);
    appendU32(out, static_cast<std::uint32_t>(draft.dependencies.size()));
    // The second dependency count is always 0, so every dependency is counted as the first kind.
    appendU32(out, 0);
    for (const auto& dependency : draft.dependencies) {
        appendU32(out, dependency.id);
        std::vector<std::uint8_t> path = encodeWindows1252(dependency.path);
        // Padded with NULs, or cut, to exactly 56 bytes, which keeps each record at 64 bytes.
        path.resize(56, 0);
        out.insert(out.end(), path.begin(), path.end());
        appendU32(out, dependency.trailer);
    }
    appendU32(out, static_cast<std::uint32_t>(tocSize));
    appendU32(out, static_cast<std::uint32_t>(draft.entries.size()));
    appendU32(out, 0);
    appendU32(out, 0);

    // The first payload starts right after the TOC; for sampleDraft that is 16 + 64 + 16 = 96,
    // plus a TOC of 27 + 74 + 23 = 124, giving 220.
    std::size_t payloadAt = out.size() + tocSize;
    for (std::size_t i = 0; i < draft.entries.size(); ++i) {
        const auto& entry = draft.entries[i];
        appendU32(out, entry.superId);
        appendU32(out, entry.typeId);
        out.push_back(entry.type);
        out.push_back(entry.transform ? RpakEntry::kHasTransform : 0);
        appendU32(out, std::bit_cast<std::uint32_t>(entry.compatibility));
        // An empty payload gets offset 0; the reader only warns about overlap when size is above
        // 0.
        appendU32(out, entry.payload.empty() ? 0 : static_cast<std::uint32_t>(payloadAt));
        appendU32(out, static_cast<std::uint32_t>(entry.payload.size()));
        out.push_back(static_cast<std::uint8_t>(aliases[i].size()));
        out.insert(out.end(), aliases[i].begin(), aliases[i].end());
        if (entry.transform) {
            for (const float value : *entry.transform) appendU32(out, std::bit_cast<std::uint32_t>(value));
        }
        payloadAt += entry.payload.size();
    }
    // Payloads go in entry order, the same order in which the running offset advanced.
    for (const auto& entry : draft.entries) out.insert(out.end(), entry.payload.begin(), entry.payload.end());
    return out;
}

}  // namespace velk
