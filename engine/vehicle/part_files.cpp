/*
 * Keeps the outcome of each file read that was handed over, keyed by normalised path, and answers
 * a request with those bytes, with the kept failure, or with a pending error when the catalogue
 * lists the file but nobody has read it yet. settlePendingParts reads each path a pending error
 * names and routes packs to the resource store and all other files here, so a driver can retry the
 * lookup.
 */
#include "engine/vehicle/part_files.h"

#include <format>

namespace velk::vehicle {

Result<Bytes> PartFiles::bytes(std::string_view normalisedPath) {
    if (const auto found = files_.find(normalisedPath); found != files_.end()) {
        // A failed read stays in the map, so a file that could not be read fails the same way on
        // every later request instead of turning pending again.
        if (!found->second) return fail(found->second.error());
        return Bytes(*found->second);
    }
    // A path the catalogue lacks fails at once rather than waiting, since no read could ever
    // settle it.
    if (!catalogue_->has(normalisedPath)) return fail(std::format("Asset missing: {}", normalisedPath));
    return pending(std::string(normalisedPath), std::format("Waiting for {}", normalisedPath));
}

void PartFiles::settleFile(std::string_view normalisedPath, Result<std::vector<std::uint8_t>> bytes) {
    files_.insert_or_assign(std::string(normalisedPath), std::move(bytes));
}

bool settlePendingParts(ResourceStore& store, PartFiles& files, const Error& error, const PartFileReader& read) {
    bool settled = false;
    for (const std::string& path : error.pendingPaths()) {
        const CatalogueRecord* record = store.catalogue().get(path);
        Result<std::vector<std::uint8_t>> bytes =
            record ? read(record->path) : Result<std::vector<std::uint8_t>>(fail("Asset missing: " + path));
        // A path ending in ".rpk" is a pack and belongs to the store; one the store has already
        // settled is skipped and does not count toward the returned flag.
        if (path.ends_with(".rpk")) {
            if (store.isSettled(path)) continue;
            store.settlePack(path, std::move(bytes));
        } else {
            files.settleFile(path, std::move(bytes));
        }
        settled = true;
    }
    return settled;
}

}  // namespace velk::vehicle
