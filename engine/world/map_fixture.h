// A small game folder in memory for the world room's tests: map packs,
// their meshes and placement files, and a sink that records what the loader
// feeds the ground indices (a flat ground at height 0 answers heights).
#pragma once

#include <format>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/rpak_writer.h"
#include "engine/formats/scx_writer.h"
#include "engine/world/map_load.h"
#include "engine/world/map_writer.h"

namespace velk::world::testing {

// A flat square of `size` metres at height `y`, centred on (x, z).
inline std::vector<std::uint8_t> flatSquareScx(float x, float z, float size, float y = 0, std::string name = "road") {
    // The group's name is taken from `name`; the default is "road".
    ScxDraftGroup group;
    group.name = std::move(name);
    const float h = size / 2;
    for (auto [dx, dz] : {std::pair{-h, -h}, {h, -h}, {-h, h}, {h, h}}) {
        // Positions are written at 100 times their metre values, and every normal points straight
        // up.
        group.vertices.push_back({{(x + dx) * 100, y * 100, (z + dz) * 100}, {0, 1, 0}, {0, 0}});
    }
    // The corners are pushed in the order (−,−), (+,−), (−,+), (+,+). The two triangles share the
    // diagonal from corner 1 to corner 2.
    group.indices = {0, 2, 1, 1, 2, 3};
    group.textureIndex = 0;
    return writeScxV3(std::span(&group, 1));
}

// Counts meshes and records boxes instead of building indices, so tests can check what the loader
// fed it.
class RecordingSink : public MapGeometrySink {
public:
    void addTerrain(const ScxModel& model, std::span<const std::string> textures) override {
        terrainMeshes += model.meshes.size();
    }
    void addCollision(const ScxModel& model) override { collisionMeshes += model.meshes.size(); }
    void addBox(const Matrix4& matrix, const Vec3& half) override { boxes.push_back({matrix, half}); }
    std::optional<double> groundHeight(double x, double z, double limit) const override {
        // Height queries see a flat ground at groundY whenever it lies at or below the limit.
        // Above the limit they see no ground.
        return groundY <= limit ? std::optional(groundY) : std::nullopt;
    }
    std::size_t terrainMeshes = 0;
    std::size_t collisionMeshes = 0;
    std::vector<std::pair<Matrix4, Vec3>> boxes;
    double groundY = 0;
};

class MapFixture {
public:
    // Creates the draft when the path is new. The pack is only written out at the next load.
    RpakDraft& pack(const std::string& path) { return packs_[path]; }
    void file(const std::string& path, std::vector<std::uint8_t> bytes) { files_[path] = std::move(bytes); }
    void text(const std::string& path, std::string_view text) { files_[path] = {text.begin(), text.end()}; }

    Result<MapLoad> load(std::string_view mapPack, MapGeometrySink* sink, MapLoadOptions options = {},
                         MapProgress progress = {}) {
        // Packs are encoded again on every load, so drafts edited between loads take effect. A
        // pack path overwrites any raw file with the same name.
        for (const auto& [path, draft] : packs_) files_[path] = writeRpak(draft);
        std::vector<CatalogueRecord> records;
        for (const auto& [path, bytes] : files_) records.push_back({path, bytes.size()});
        // The catalogue lists every file with its size. Both stores are rebuilt here, so each load
        // starts with nothing read.
        store_ = std::make_unique<ResourceStore>(GameCatalogue(std::move(records)));
        files_store_ = std::make_unique<MapFiles>(store_->catalogue());
        // Counts calls of the reader during this load only. Each pending path the loader asks for
        // costs one call.
        reads = 0;
        const MapFileReader read = [this](const std::string& path) -> Result<std::vector<std::uint8_t>> {
            ++reads;
            const auto found = files_.find(path);
            // A path not in the fixture fails rather than staying pending, so the load does not
            // wait for it forever.
            if (found == files_.end()) return fail("Asset missing: " + path);
            return found->second;
        };
        return loadMapReading(*store_, *files_store_, read, mapPack, options, sink, progress);
    }
    std::size_t reads = 0;

private:
    std::map<std::string, RpakDraft> packs_;
    std::map<std::string, std::vector<std::uint8_t>> files_;
    std::unique_ptr<ResourceStore> store_;
    std::unique_ptr<MapFiles> files_store_;
};

// `id` becomes the entry's typeId, the id other entries name it by. The compatibility is always
// 1.0.
inline RpakDraftEntry entry(std::uint32_t id, std::uint8_t type, std::string alias, std::vector<std::uint8_t> payload,
                            std::uint32_t superId = 0) {
    return RpakDraftEntry{.superId = superId, .typeId = id, .type = type, .compatibility = 1.0f,
                          .alias = std::move(alias), .payload = std::move(payload)};
}

// Like entry, with the payload built from property text.
inline RpakDraftEntry textEntry(std::uint32_t id, std::uint8_t type, std::string alias, std::string_view text,
                                std::uint32_t superId = 0) {
    return entry(id, type, std::move(alias), propertyPayload(text), superId);
}

}  // namespace velk::world::testing
