/*
 * Turns resource literals into 32-bit handles: the literal's pack text becomes a normalised pack
 * path, which is looked up in the dependency list of the source's context pack and, failing that,
 * given a slot from the unlisted range. prepare has to read the context pack first, because
 * resolve only uses a pack the store has already settled. Every handle handed out is recorded in
 * handles_ with the resource it stands for; a handle claimed for two different resources becomes
 * ambiguous, and resourceOf then returns nothing.
 */
#include "engine/script/resource_literals.h"

#include <cmath>

#include "engine/data/game_path.h"

namespace velk::script {

// Example: "Cars.Racers.Rovuda.RPK" loses its case-insensitive ".RPK", becomes
// "Cars/Racers/Rovuda", gains ".rpk" and is lowered to "cars/racers/rovuda.rpk".
std::string literalPackPath(std::string_view pack) {
    std::string path(pack);
    if (path.size() >= 4 && asciiLower(std::string_view(path).substr(path.size() - 4)) == ".rpk") {
        path.resize(path.size() - 4);
    }
    for (char& c : path) {
        if (c == '.') c = '/';
    }
    path += ".rpk";
    return lowerCaseText(path);
}

void ResourceLiterals::registerContextPack(std::string_view sourcePath, std::string_view pack) {
    const auto source = normalizeGamePath(sourcePath);
    const auto packPath = normalizePackPath(pack);
    // A source or pack that does not normalise is ignored silently.
    if (source && packPath) contextPacks_[*source] = *packPath;
}

std::optional<std::string> ResourceLiterals::contextPack(std::string_view sourcePath) const {
    const auto source = normalizeGamePath(sourcePath);
    if (!source) return std::nullopt;
    if (const auto registered = contextPacks_.find(*source); registered != contextPacks_.end()) {
        return registered->second;
    }
    // A registered pack wins over these prefix defaults.
    if (source->starts_with("sl/scripts/game/src/")) return "frontend.rpk";
    if (source->starts_with("parts/scripts/")) return "parts.rpk";
    return std::nullopt;
}

Result<void> ResourceLiterals::prepare(std::string_view sourcePath) {
    const auto context = contextPack(sourcePath);
    if (!context) return {};
    const auto file = store_->pack(*context);
    // Only waiting matters: a pack that cannot be read simply lists nothing.
    if (!file && file.error().isPending()) return fail(file.error());
    return {};
}

Result<std::optional<double>> ResourceLiterals::resolve(std::string_view pack, double id,
                                                        std::string_view sourcePath) {
    // NaN, infinite, fractional, negative and over-32-bit ids get no handle rather than an error.
    if (!std::isfinite(id) || std::trunc(id) != id || id < 0 || id > 0xFFFFFFFF) return std::nullopt;
    const auto packPath = normalizeGamePath(literalPackPath(pack));
    if (!packPath) return std::nullopt;
    const auto wholeId = static_cast<std::uint32_t>(id);

    // 1. The context pack's dependency of that pack: its slot, the literal's id.
    if (const auto context = contextPack(sourcePath)) {
        // Resolving never waits; prepare() has read the pack (an unprepared one gives nothing).
        if (!store_->isSettled(*context)) return std::nullopt;
        if (const auto file = store_->pack(*context)) {
            for (const RpakDependency& dependency : (*file)->dependencies) {
                const auto dependencyPath = normalizePackPath(dependency.path);
                if (!dependencyPath || *dependencyPath != *packPath) continue;
                // The upper 16 bits come from the dependency's id and the lower 16 from the
                // literal: dependency 0x00020000 with literal 0x11 gives 0x00020011; the claim
                // still records the literal's whole id.
                const std::uint32_t handle = (dependency.id & 0xFFFF0000u) | (wholeId & 0xFFFFu);
                return std::optional<double>(claim(handle, *packPath, wholeId));
            }
        }
    }

    // 2. An existing pack nobody lists: a slot of its own.
    if (wholeId > 0xFFFF || !store_->catalogue().has(*packPath)) return std::nullopt;
    auto slot = unlistedSlots_.find(*packPath);
    if (slot == unlistedSlots_.end()) {
        // Exhaustion fails only packs that still need a slot; packs that already have one keep
        // resolving.
        if (nextUnlistedSlot_ > kLastUnlistedSlot) return fail("Unlisted resource slot range exhausted");
        slot = unlistedSlots_.emplace(*packPath, nextUnlistedSlot_++).first;
    }
    // Example: the first slot 28672 (0x7000) with id 5 gives 0x70000005; the last slot 0x7FFF
    // keeps every unlisted handle below 2^31.
    return std::optional<double>(claim(slot->second * 65536u + wholeId, *packPath, wholeId));
}

std::int32_t ResourceLiterals::claim(std::uint32_t handle, const std::string& packPath, std::uint32_t id) {
    // Handles at or above 2^31 turn negative as int32.
    const auto signedHandle = static_cast<std::int32_t>(handle);
    ResourceLocation resource{packPath, id};
    const auto [found, inserted] = handles_.try_emplace(signedHandle, Claim{resource});
    // Claiming the same resource again leaves the handle as it was; once ambiguous, a handle stays
    // ambiguous.
    if (!inserted && found->second.resource != resource) found->second.ambiguous = true;
    return signedHandle;
}

std::optional<ResourceLocation> ResourceLiterals::resourceOf(std::int32_t handle) const {
    const auto found = handles_.find(handle);
    if (found == handles_.end() || found->second.ambiguous) return std::nullopt;
    return found->second.resource;
}

bool ResourceLiterals::isAmbiguous(std::int32_t handle) const {
    const auto found = handles_.find(handle);
    return found != handles_.end() && found->second.ambiguous;
}

}  // namespace velk::script
