/*
 * Builds GameCatalogue's path index and converts catalogues to and from the byte form the shell
 * sends. The constructor maps each valid normalised path to its record's position in files_, so
 * lookups return pointers into files_. resolve normalises the consumer's path before looking it
 * up. decodeCatalogue reads the fields in the same order encodeCatalogue writes them.
 */
#include "engine/data/game_catalogue.h"

#include "engine/data/game_path.h"

namespace velk {

GameCatalogue::GameCatalogue(std::vector<CatalogueRecord> files) : files_(std::move(files)) {
    byPath_.reserve(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
        // Assignment rather than insert, so a later record with the same normalised path replaces
        // the earlier index. A path that fails normalisation gets no index entry.
        if (auto normalised = normalizeGamePath(files_[i].path)) byPath_[std::move(*normalised)] = i;
    }
}

bool GameCatalogue::has(std::string_view normalisedPath) const {
    return byPath_.contains(std::string(normalisedPath));
}

const CatalogueRecord* GameCatalogue::get(std::string_view normalisedPath) const {
    const auto found = byPath_.find(std::string(normalisedPath));
    // The pointer points into files_, so it lives as long as the catalogue does.
    return found == byPath_.end() ? nullptr : &files_[found->second];
}

Result<const CatalogueRecord*> GameCatalogue::resolve(std::string_view path) const {
    // A path that cannot be normalised fails here with the normalisation error, before any lookup.
    const std::string normalised = TRY(normalizeGamePath(path));
    const CatalogueRecord* record = get(normalised);
    if (!record) return fail("Asset missing: " + std::string(path));
    return record;
}

Result<std::vector<CatalogueRecord>> decodeCatalogue(Bytes bytes) {
    ByteReader reader(bytes, "catalogue");
    // A record takes at least its two length fields.
    const std::uint64_t count = TRY(reader.count(TRY(reader.u32()), 12));
    std::vector<CatalogueRecord> files;
    files.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        CatalogueRecord record;
        const Bytes path = TRY(reader.take(TRY(reader.u32())));
        record.path.assign(reinterpret_cast<const char*>(path.data()), path.size());
        const std::uint64_t low = TRY(reader.u32());
        const std::uint64_t high = TRY(reader.u32());
        // The two 32-bit halves are rebuilt into one size, low word first. For example,
        // 5,000,000,000 arrives as low 705032704 and high 1.
        record.size = low | (high << 32);
        files.push_back(std::move(record));
    }
    // Any byte left after the last record fails the whole decode.
    if (reader.remaining() != 0) return fail("catalogue: trailing bytes");
    return files;
}

std::vector<std::uint8_t> encodeCatalogue(const std::vector<CatalogueRecord>& files) {
    std::vector<std::uint8_t> out;
    const auto put32 = [&](std::uint64_t value) {
        // Writes each value as four little-endian bytes, lowest byte first.
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    put32(files.size());
    for (const auto& record : files) {
        put32(record.path.size());
        out.insert(out.end(), record.path.begin(), record.path.end());
        // The 64-bit size goes out as low word then high word, the order decodeCatalogue reads it
        // back in.
        put32(record.size & 0xFFFFFFFFu);
        put32(record.size >> 32);
    }
    return out;
}

}  // namespace velk
