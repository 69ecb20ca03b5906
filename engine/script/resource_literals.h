// Resource literals in script sources ("frontend:0x12r") become handles of
// the resource store: the literal's pack is looked up in the dependency list
// of the pack the source belongs to (its context pack), and the handle is
// that dependency's slot with the literal's id. A pack the context does not
// list, but which exists, gets a slot of its own from a reserved range. The
// handles remember which resource they stand for, so natives can turn a
// handle back into a pack and id.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/base/result.h"
#include "engine/data/resource_store.h"

namespace velk::script {

class ResourceLiterals {
public:
    // Slots handed to packs no context pack lists, upwards.
    static constexpr std::uint32_t kFirstUnlistedSlot = 28672;
    static constexpr std::uint32_t kLastUnlistedSlot = 32767;

    // The store must outlive the literals.
    explicit ResourceLiterals(ResourceStore& store) : store_(&store) {}

    // The pack a resource script's source belongs to (any spelling of the
    // source's path and the pack's name).
    void registerContextPack(std::string_view sourcePath, std::string_view pack);
    // The context pack of a source: the registered one, else "frontend.rpk"
    // for the game's sources and "parts.rpk" for the parts' scripts
    // (normalised pack paths); nothing for other sources.
    std::optional<std::string> contextPack(std::string_view sourcePath) const;

    // Makes sure the source's context pack has been read, so that resolving
    // its literals never waits: fails with the store's pending error while it
    // has not (a pack that cannot be read is no failure here: its literals
    // are resolved without it). Call it before lowering the source.
    Result<void> prepare(std::string_view sourcePath);

    // The handle of a literal {pack, id} in a source; nothing when it has
    // none (also when the context pack was not prepared). Fails "Unlisted
    // resource slot range exhausted".
    Result<std::optional<double>> resolve(std::string_view pack, double id, std::string_view sourcePath);

    // The resource a handle stands for (normalised pack path and the literal's
    // id); nothing for a handle never handed out or claimed by two resources.
    std::optional<ResourceLocation> resourceOf(std::int32_t handle) const;
    bool isAmbiguous(std::int32_t handle) const;

private:
    struct Claim {
        ResourceLocation resource;
        bool ambiguous = false;
    };

    std::int32_t claim(std::uint32_t handle, const std::string& packPath, std::uint32_t id);

    ResourceStore* store_;
    std::unordered_map<std::string, std::string> contextPacks_;  // normalised source path -> pack path
    std::unordered_map<std::string, std::uint32_t> unlistedSlots_;  // pack path -> slot
    std::uint32_t nextUnlistedSlot_ = kFirstUnlistedSlot;
    std::unordered_map<std::int32_t, Claim> handles_;
};

// A literal's pack text as a pack path: ".rpk" removed, dots to slashes,
// ".rpk" added, lower case.
std::string literalPackPath(std::string_view pack);

}  // namespace velk::script
