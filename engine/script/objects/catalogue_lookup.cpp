/*
 * Reads a resource's catalogue entry from its pack and reruns lookups while the packs they need
 * are read. catalogueEntry resolves the location through the store and finds the first entry with
 * the located id. It then reads the entry's text properties and collects the entries that name it
 * as parent. lookupWithPacks wraps a lookup in a shared PackLookup. That object fetches every pack
 * a pending failure names, settles each into the store, and runs the lookup again once all of them
 * have answered. The final result goes to the callback.
 */
#include "engine/script/objects/catalogue_lookup.h"

#include "engine/data/entry_properties.h"

namespace velk::script {

Result<std::optional<CatalogueEntry>> catalogueEntry(ResourceStore& store, const ResourceLocation& location) {
    // The store may resolve the location to a different pack path or id, and the resolved values
    // are used from here on.
    const ResourceLocation located = TRY(store.resourceLocation(location.packPath, location.id));
    const RpakFile* file = TRY(store.pack(located.packPath));
    const RpakEntry* found = nullptr;
    for (const RpakEntry& entry : file->entries) {
        if (entry.typeId == located.id) {
            found = &entry;
            break;
        }
    }
    // A missing entry is a success holding nothing, not an error.
    if (!found) return std::optional<CatalogueEntry>();
    CatalogueEntry entry;
    entry.pack = located.packPath;
    entry.id = located.id;
    entry.type = found->type;
    entry.alias = found->alias;
    if (auto properties = textProperties(found->data)) {
        entry.script = properties->first("script").value_or("");
        const std::string native = properties->first("native").value_or("");
        // "native" is split at blanks and tabs. For example, "part  a.cfg extra" gives nativeType
        // "part" and configFile "a.cfg"; any words after the second are ignored.
        const std::size_t space = native.find_first_of(" \t");
        entry.nativeType = native.substr(0, space);
        if (space != std::string::npos) {
            const std::size_t start = native.find_first_not_of(" \t", space);
            if (start != std::string::npos) {
                const std::size_t end = native.find_first_of(" \t", start);
                entry.configFile = native.substr(start, end == std::string::npos ? end : end - start);
            }
        }
    }
    for (const RpakEntry& other : file->entries) {
        // The children are the entries whose superId equals this entry's typeId, in pack order;
        // the entry itself is excluded.
        if (&other != found && other.superId == found->typeId) entry.children.push_back(other.typeId);
    }
    return std::optional<CatalogueEntry>(std::move(entry));
}

namespace {

// One pass of a lookup, and the reads it waits for.
struct PackLookup : std::enable_shared_from_this<PackLookup> {
    NativeEnvironment* environment;
    std::weak_ptr<const bool> lifetime;
    std::function<Result<std::optional<CatalogueEntry>>()> lookup;
    std::function<void(Result<std::optional<CatalogueEntry>>)> then;
    std::size_t outstanding = 0;

    void attempt() {
        Result<std::optional<CatalogueEntry>> result = lookup();
        ResourceStore* store = environment->resources;
        // The result is handed over as it is when it succeeded, when it failed for a reason other
        // than an unread pack, or when there is no store or fetcher to read packs with.
        if (result || !result.error().isPending() || !store || !environment->fetch) {
            then(std::move(result));
            return;
        }
        const std::vector<std::string> paths = result.error().pendingPaths();
        // One more than the reads: the loop's own share, given up after it,
        // so that reads answering at once cannot start the next pass early.
        outstanding = paths.size() + 1;
        auto self = shared_from_this();
        for (const std::string& path : paths) {
            const CatalogueRecord* record = store->catalogue().get(path);
            // A path the catalogue does not know fails in the store at once and counts as
            // answered, so the next pass sees that failure instead of waiting forever.
            if (!record) {
                store->failPack(path, "Asset missing: " + path);
                arrived();
                continue;
            }
            // The callback holds self, which keeps the pass alive until the read answers. It does
            // nothing when the lifetime token has expired or holds false.
            environment->fetch(record->path, [self, path](Result<std::vector<std::uint8_t>> bytes) {
                auto live = self->lifetime.lock();
                if (!live || !*live) return;
                self->environment->resources->settlePack(path, std::move(bytes));
                self->arrived();
            });
        }
        // This gives up the loop's own share. If every read has already answered, this call starts
        // the next attempt.
        arrived();
    }

    void arrived() {
        if (--outstanding == 0) attempt();
    }
};

}  // namespace

void lookupWithPacks(NativeEnvironment& environment, std::weak_ptr<const bool> lifetime,
                     std::function<Result<std::optional<CatalogueEntry>>()> lookup,
                     std::function<void(Result<std::optional<CatalogueEntry>>)> then) {
    // The pass must be owned by a shared_ptr, because attempt calls shared_from_this to keep
    // itself alive in the fetch callbacks.
    auto pass = std::make_shared<PackLookup>();
    pass->environment = &environment;
    pass->lifetime = std::move(lifetime);
    pass->lookup = std::move(lookup);
    pass->then = std::move(then);
    pass->attempt();
}

}  // namespace velk::script
