// The resource store of one game file source: turns (pack, id) references
// into pack entries and entries into the files they stand for (the SCX mesh
// of a render, the image files of its textures). It caches every pack it
// opens, follows dependency slots, detects reference cycles, applies
// per-object replacement rules and keeps the runtime texture pack.
//
// The core never reads files itself. A lookup that needs packs that have not
// been read yet fails with a pending error naming every such pack it could
// reach (normalised paths; independent parts of a lookup, such as the
// textures and the mesh of a model, go on past an unread pack so that their
// packs can be read side by side). Whoever drives the store reads the files
// (see completeLookup), hands the bytes to providePack (or the failure to
// failPack) and asks again. Every lookup is a
// pure function of the packs it reads, so asking again from the start is
// exact, and a pack is read and parsed at most once per store.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/data/game_catalogue.h"
#include "engine/data/rpak_reader.h"

namespace velk {

// A pack path (as the game wrote it) and a resource id: the high 16 bits of
// the id select a dependency slot of the pack, the low 16 bits an entry.
struct ResourceLocation {
    std::string packPath;
    std::uint32_t id = 0;

    friend bool operator==(const ResourceLocation&, const ResourceLocation&) = default;
};

struct ResolvedResource {
    std::string packPath;  // the location's pack path as written
    const RpakEntry* entry = nullptr;
};

struct ModelSource {
    std::string path;                   // the SCX file
    std::vector<std::string> textures;  // image files; "" for a texture that could not be resolved
};

// Replacement rules of one object (a render type's replacement lists). Only
// the low 16 bits of ids take part in matching and replacing.
struct ResourceOverride {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> replacements;  // source id -> replacement id, in order
    std::map<std::uint32_t, std::string> sourcePacks;       // absent: the pack being looked at
    std::map<std::uint32_t, std::string> replacementPacks;  // absent: the source's pack
};

// The bytes of a pack the store keeps: a vector, or a block kept alive by its
// owner (the boundary hands over a block the shell wrote a pack into, so a
// large pack is not held twice; the owner frees it the way it was allocated).
class PackBytes {
public:
    PackBytes() = default;
    PackBytes(std::vector<std::uint8_t> bytes) : vector_(std::move(bytes)) {}
    PackBytes(std::shared_ptr<const std::uint8_t> block, std::size_t size) : block_(std::move(block)), size_(size) {}

    Bytes view() const { return block_ ? Bytes(block_.get(), size_) : Bytes(vector_); }

private:
    std::vector<std::uint8_t> vector_;
    std::shared_ptr<const std::uint8_t> block_;
    std::size_t size_ = 0;
};

// "{normalised pack}:{decimal id}", the key of a resource in cycle checks and saved identities.
std::string resourceKey(std::string_view normalisedPack, std::uint32_t id);

class ResourceStore {
public:
    static constexpr std::string_view kRuntimeTexturePack = "__runtime/textures.rpk";
    static constexpr std::string_view kLegacyTexturePack = "__runtime/legacy-textures.rpk";
    static constexpr std::uint32_t kMaxRuntimeTextures = 65535;

    explicit ResourceStore(GameCatalogue catalogue);
    ResourceStore(const ResourceStore&) = delete;
    ResourceStore& operator=(const ResourceStore&) = delete;

    const GameCatalogue& catalogue() const { return catalogue_; }

    // --- pack reading, driven from outside -------------------------------

    // Hands over the bytes of a pack a lookup waited for (a pending error's
    // path); the store parses and keeps them.
    void providePack(std::string_view normalisedPath, PackBytes bytes);
    // Records that reading the pack failed; every later request fails the same way.
    void failPack(std::string_view normalisedPath, std::string message);
    // Hands over a read's outcome: its bytes as providePack, its failure as failPack.
    void settlePack(std::string_view normalisedPath, Result<std::vector<std::uint8_t>> bytes) {
        if (bytes) providePack(normalisedPath, std::move(*bytes));
        else failPack(normalisedPath, bytes.error().message());
    }
    // Whether a pack (normalised path) has been read, successfully or not.
    bool isSettled(std::string_view normalisedPath) const;

    // --- lookups ---------------------------------------------------------

    Result<const RpakFile*> pack(std::string_view name);
    Result<ResourceLocation> resourceLocation(std::string_view pack, std::uint32_t id);
    Result<ResolvedResource> resource(std::string_view pack, std::uint32_t id);
    Result<ModelSource> modelForResource(std::string_view pack, std::uint32_t id,
                                         const ResourceOverride* override = nullptr);
    // Textures of a mesh opened without a resource, found through a pack that
    // uses it; nothing when no pack gives any.
    Result<std::optional<std::vector<std::string>>> texturesForModelSource(std::string_view scxPath);
    // The image path of a texture reference: nothing for the legacy texture
    // pack, the registered image for the runtime pack, otherwise the entry's
    // "sourcefile".
    Result<std::optional<std::string>> textureSource(std::string_view pack, std::uint32_t id);

    // --- runtime textures (synchronous) ----------------------------------

    Result<ResourceLocation> registerTexture(std::string_view imagePath);
    std::optional<std::string> runtimeTextureSource(std::uint32_t id) const;
    // A saved (pack, id) reference as it can be restored in this run: a
    // runtime texture id that is not registered now stands for an image that
    // is no longer known, the legacy texture pack.
    ResourceLocation restoreTextureIdentity(std::string_view pack, std::uint32_t id) const;

    // The replacement (pack, low 16 bits of id) for one reference, or nothing.
    static Result<std::optional<ResourceLocation>> resourceOverride(std::string_view pack, std::uint32_t id,
                                                                    const ResourceOverride* override);

private:
    struct PackSlot {
        enum class State { Pending, Ready, Failed } state = State::Pending;
        PackBytes bytes;
        RpakFile file;
        std::optional<Error> error;
    };

    Result<const RpakFile*> openPack(std::string_view name);
    Result<ModelSource> modelForResource(std::string_view pack, std::uint32_t id, std::set<std::string>& visited,
                                         const ResourceOverride* override);
    Result<std::string> resolveTexture(const std::string& packPath, std::string_view reference,
                                       const ResourceOverride* override);

    GameCatalogue catalogue_;
    std::unordered_map<std::string, std::unique_ptr<PackSlot>> packs_;
    RpakFile texturePack_;
    std::deque<std::string> texturePayloads_;  // stable storage behind the runtime entries' views
    std::unordered_map<std::string, std::uint32_t> textureFiles_;
    std::vector<std::string> textureSources_;  // by id - 1
};

// Runs a lookup to completion, reading the packs it waits for with `read`
// (given the catalogue record's path; returns the bytes or the read's
// failure). For the command line and tests, where reading is synchronous.
template <typename T>
Result<T> completeLookup(ResourceStore& store,
                         const std::function<Result<std::vector<std::uint8_t>>(const std::string&)>& read,
                         const std::function<Result<T>()>& lookup) {
    while (true) {
        Result<T> result = lookup();
        if (result || !result.error().isPending()) return result;
        for (const std::string& path : result.error().pendingPaths()) {
            const CatalogueRecord* record = store.catalogue().get(path);
            store.settlePack(path, record ? read(record->path)
                                          : Result<std::vector<std::uint8_t>>(fail("Asset missing: " + path)));
        }
    }
}

}  // namespace velk
