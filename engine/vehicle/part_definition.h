// What one car or part resource is made of, read once: its CFG, the mesh and
// textures that draw it, the extra models and lamps its CFG adds, and its
// script. Definitions are cached by (normalised pack, resource id); a load
// that fails leaves nothing behind, so asking again tries again.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/base/result.h"
#include "engine/data/resource_store.h"
#include "engine/vehicle/part_config.h"
#include "engine/vehicle/part_files.h"

namespace velk::vehicle {

// A resource as a definition knows it: the normalised path of the pack that
// holds its entry and the entry's type id.
struct PartKey {
    std::string pack;
    std::uint32_t id = 0;

    // "{pack}:{id}" with the id in decimal.
    std::string text() const;
    friend auto operator<=>(const PartKey&, const PartKey&) = default;
};

// A mesh resource resolved to its file and textures.
struct PartModel {
    std::uint32_t resource = 0;
    std::string mesh;                   // the SCX file
    std::vector<std::string> textures;  // image files, "" for one that could not be resolved
};

// An extra render of the CFG that draws a model of its own.
struct AdditionalModel {
    PartModel model;
    std::optional<Pose> pose;
    std::uint32_t flags = 0;
    std::optional<std::vector<std::uint32_t>> links;
    std::vector<std::vector<std::uint32_t>> linkRules;
};

// An extra render that is a lamp: its light resource, placed and flagged.
struct PartLight {
    VehicleLight source;
    std::optional<Pose> pose;
    std::uint32_t flags = 0;
};

// Always made shared (DefinitionRef): caches key their facts by its address and hold it.
struct PartDefinition : std::enable_shared_from_this<PartDefinition> {
    PartKey key;
    std::string alias;
    std::optional<std::string> script;  // the resource's `script` property
    std::string cfgPath;                // normalised
    NativeKind kind = NativeKind::Part;
    PartConfig config;
    std::optional<PartModel> model;     // for the config's main model
    std::vector<AdditionalModel> additionalModels;
    std::vector<PartLight> lights;
    std::vector<std::string> warnings;  // models that could not be resolved

    // The slot of that id; of several, the one with `attach` or `compatible`
    // entries (the one attachment uses). Null when there is none.
    const SlotConfig* slot(std::uint32_t id) const;
    // One slot per id, in the order the ids first occur, each as slot(id)
    // gives it: what attachment searches walk. Worked out on first use.
    const std::vector<const SlotConfig*>& attachmentSlots() const;

private:
    mutable std::optional<std::vector<const SlotConfig*>> attachmentSlots_;
};

using DefinitionRef = std::shared_ptr<const PartDefinition>;

class PartDefinitions {
public:
    // The store and the files outlive the cache.
    PartDefinitions(ResourceStore& store, PartFiles& files) : store_(&store), files_(&files) {}

    // The definition of the resource at (pack, id) (the id may point through
    // a dependency slot of the pack): "No native car/part CFG: {pack}:{id}"
    // without a `native` property naming a CFG; a parse error prefixed with
    // the CFG path, a colon and a space.
    Result<DefinitionRef> definition(std::string_view pack, std::uint32_t id);
    Result<DefinitionRef> definition(const PartKey& key) { return definition(key.pack, key.id); }

    // The key a (pack, id) reference stands for, its dependency slot followed.
    Result<PartKey> keyOf(std::string_view pack, std::uint32_t id);
    // Whether the resource names a CFG through its `native` property.
    Result<bool> hasCfg(std::string_view pack, std::uint32_t id);

    std::size_t cachedCount() const { return cache_.size(); }
    ResourceStore& store() { return *store_; }

private:
    Result<DefinitionRef> load(const PartKey& key, const RpakEntry& entry);
    // The key a (pack as written, id) reference stands for, remembered: the
    // same references are asked for again and again by stock lists and slots.
    // The entry stays where the store keeps its pack, so it is remembered too.
    struct Resolved {
        PartKey key;
        const RpakEntry* entry = nullptr;
    };
    Result<const Resolved*> resolve(std::string_view pack, std::uint32_t id);

    struct Reference {
        std::string pack;
        std::uint32_t id = 0;
    };
    struct ReferenceOrder {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return std::tie(a.pack, a.id) < std::tie(b.pack, b.id);
        }
    };
    struct ReferenceView {
        std::string_view pack;
        std::uint32_t id = 0;
    };
    Result<PartModel> model(const PartKey& key, std::uint32_t resource);

    ResourceStore* store_;
    PartFiles* files_;
    std::map<PartKey, DefinitionRef> cache_;
    std::map<Reference, Resolved, ReferenceOrder> references_;
    std::map<PartKey, bool> hasCfg_;
};

}  // namespace velk::vehicle
