/*
 * Measures the X and Y span of mesh vertices and caches it per pack and id, loading each mesh's
 * SCX file through the environment's fetch. extentFor creates an entry on the first ask and calls
 * follow, which first waits out any pack reads the source lookup is pending on, then fetches and
 * parses the mesh. settle stores the result and tells the settled_ callback. dispose clears the
 * cache and swaps alive_, so fetch callbacks still in flight find their weak pointer expired and
 * return without touching the object.
 */
#include "engine/ui/osd_mesh_extents.h"

#include <algorithm>
#include <format>
#include <limits>

#include "engine/ui/image_chain.h"

namespace velk::ui {

namespace {

// Pack reads one mesh may wait for (the entry's pack, then the file's).
constexpr int kPackReads = 16;

}  // namespace

std::optional<std::array<double, 2>> meshExtent(const ScxModel& model) {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    double minX = kNone, minY = kNone, maxX = -kNone, maxY = -kNone;
    for (const ScxMesh& mesh : model.meshes) {
        // positions holds x, y and z per vertex; the bound skips a trailing partial triple, and z
        // is never read.
        for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
            minX = std::min<double>(minX, mesh.positions[i]);
            maxX = std::max<double>(maxX, mesh.positions[i]);
            minY = std::min<double>(minY, mesh.positions[i + 1]);
            maxY = std::max<double>(maxY, mesh.positions[i + 1]);
        }
    }
    // The infinite starting values stay crossed only when no vertex was seen, e.g. a model with no
    // meshes.
    if (minX > maxX) return std::nullopt;
    return std::array<double, 2>{maxX - minX, maxY - minY};
}

OsdMeshExtents::OsdMeshExtents(script::NativeEnvironment& environment) : environment_(environment) {}

std::optional<std::array<double, 2>> OsdMeshExtents::extentFor(const std::string& pack, std::uint32_t id) {
    const Key key{pack, id};
    const auto [place, fresh] = entries_.try_emplace(key);
    if (fresh) follow(key, kPackReads);
    // Looked up again instead of through place, since follow may already have run settled_, which
    // can clear entries_ through dispose.
    const auto found = entries_.find(key);
    return found == entries_.end() ? std::nullopt : found->second.extent;
}

void OsdMeshExtents::follow(const Key& key, int packReadsLeft) {
    const auto& [pack, id] = key;
    const std::string prefix = std::format("mesh {}:{}: ", pack, id);
    ResourceStore* resources = environment_.resources;
    if (!resources || !environment_.fetch) return settle(key, fail(prefix + "no game files"));
    Result<std::string> source = imageSourceFile(*resources, pack, id);
    // Each pending pack read uses up one of packReadsLeft. After kPackReads of them, or when the
    // catalogue does not list the waited path, the pending error is reported as a failure below.
    if (!source && source.error().isPending() && packReadsLeft > 0) {
        const std::string waited = source.error().pendingPath();
        if (const CatalogueRecord* record = resources->catalogue().get(waited)) {
            std::weak_ptr<bool> alive = alive_;
            environment_.fetch(record->path, [this, alive, key, waited, packReadsLeft](Result<std::vector<std::uint8_t>> bytes) {
                if (alive.expired()) return;
                environment_.resources->settlePack(waited, std::move(bytes));
                // Starts over now that the pack is settled, with one read fewer.
                follow(key, packReadsLeft - 1);
            });
            return;
        }
    }
    if (!source) return settle(key, fail(prefix + source.error().message()));
    Result<const CatalogueRecord*> record = resources->catalogue().resolve(*source);
    if (!record) return settle(key, fail(prefix + record.error().message()));
    std::weak_ptr<bool> alive = alive_;
    environment_.fetch((*record)->path, [this, alive, key, prefix](Result<std::vector<std::uint8_t>> bytes) {
        if (alive.expired()) return;
        if (!bytes) return settle(key, fail(prefix + bytes.error().message()));
        Result<ScxModel> model = parseScx(*bytes);
        if (!model) return settle(key, fail(prefix + model.error().message()));
        const std::optional<std::array<double, 2>> extent = meshExtent(*model);
        if (!extent) return settle(key, fail(prefix + "no vertices"));
        settle(key, *extent);
    });
}

void OsdMeshExtents::settle(const Key& key, Result<std::array<double, 2>> extent) {
    const auto found = entries_.find(key);
    // An entry gone after dispose is neither set nor reported.
    if (found == entries_.end()) return;
    found->second.settled = true;
    if (extent) found->second.extent = *extent;
    if (settled_) settled_(extent ? std::nullopt : std::optional<std::string>(extent.error().message()));
}

void OsdMeshExtents::dispose() {
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
    entries_.clear();
}

}  // namespace velk::ui
