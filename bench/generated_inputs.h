// Inputs the benchmarks generate with the engine's own writers: a resource
// pack of property entries and grid meshes in both SCX versions, each of a
// chosen size, so that every benchmark of a format reads the same kind of file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/rpak_writer.h"
#include "engine/formats/scx_writer.h"

namespace velk::bench {

// Render and texture entries with property payloads, as a car or map pack
// holds them, padded so the file is exactly `size` bytes.
inline std::vector<std::uint8_t> generatedPack(std::size_t size, std::size_t entryCount) {
    RpakDraft draft;
    draft.dependencies = {{0x00010000, "cars\\racers\\common", 0}, {0x00020000, "maps.common", 0}};
    draft.entries.reserve(entryCount);
    for (std::size_t i = 0; i < entryCount; ++i) {
        RpakDraftEntry entry;
        entry.typeId = static_cast<std::uint32_t>(i + 1);
        entry.type = i % 2 ? 7 : 14;
        entry.alias = "entry_" + std::to_string(i);
        if (i % 10 == 0) entry.transform = std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        entry.payload = propertyPayload("sourcefile cars/racers/x/part" + std::to_string(i) + ".scx\n");
        draft.entries.push_back(std::move(entry));
    }
    const std::size_t unpadded = writeRpak(draft).size();
    const std::size_t padding = size - unpadded;
    // Spread the rest over the payloads as comment lines, the last one taking the remainder.
    const std::size_t each = padding / entryCount;
    for (std::size_t i = 0; i < entryCount; ++i) {
        const std::size_t extra = i + 1 == entryCount ? padding - each * (entryCount - 1) : each;
        auto& payload = draft.entries[i].payload;
        payload.push_back(';');
        payload.insert(payload.end(), extra - 1, 'x');
    }
    return writeRpak(draft);
}

// A flat grid of `side` x `rows` vertices with position, normal, colour and
// uv, two triangles per cell.
inline ScxDraftGroup scxGrid(std::uint32_t group, std::uint32_t side, std::uint32_t rows) {
    ScxDraftGroup grid{.name = "group_" + std::to_string(group), .textureIndex = std::uint16_t(group % 7)};
    grid.vertices.reserve(std::size_t{side} * rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < side; ++c) {
            grid.vertices.push_back({{float(c) * 10, float(group), float(r) * 10},
                                     {0, 1, 0},
                                     {float(c) / float(side), float(r) / float(rows)},
                                     0xFFFFFF});
        }
    }
    grid.indices.reserve(std::size_t{rows - 1} * (side - 1) * 6);
    for (std::uint32_t r = 0; r + 1 < rows; ++r) {
        for (std::uint32_t c = 0; c + 1 < side; ++c) {
            const std::uint32_t a = r * side + c;
            grid.indices.insert(grid.indices.end(), {a, a + side, a + 1, a + 1, a + side, a + side + 1});
        }
    }
    return grid;
}

// An SCX file of `version` (3 or 4) of at least `size` bytes, in groups of
// at most `groupVertices` vertices (version 4 indexes with 16 bits).
inline std::vector<std::uint8_t> generatedScx(std::uint32_t version, std::size_t size,
                                              std::uint32_t groupVertices = 65'280) {
    constexpr std::uint32_t kSide = 256;
    const std::size_t vertexBytes = version == 3 ? 64 : 36;
    const std::size_t indexBytes = version == 3 ? 4 : 2;
    const std::uint32_t rows = std::max<std::uint32_t>(2, groupVertices / kSide);
    const std::size_t groupBytes = std::size_t{kSide} * rows * vertexBytes + std::size_t{kSide - 1} * (rows - 1) * 6 * indexBytes;
    const std::size_t groups = (size + groupBytes - 1) / groupBytes;
    std::vector<ScxDraftGroup> drafts;
    drafts.reserve(groups);
    for (std::size_t g = 0; g < groups; ++g) drafts.push_back(scxGrid(std::uint32_t(g), kSide, rows));
    return version == 3 ? writeScxV3(drafts) : writeScxV4(drafts);
}

}  // namespace velk::bench
