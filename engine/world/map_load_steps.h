// The steps of map loading (map_load.h), shared by its files: the mesh
// sources (map_load_meshes.cpp) and the placed objects
// (map_load_objects.cpp).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/world/map_load.h"
#include "engine/world/map_packed_ground.h"

namespace velk::world::steps {

struct Loader {
    ResourceStore& store;
    const MapFiles& files;
    MapGeometrySink* sink;
    const MapProgress& progress;
    MapLoad load;
    // Object groups by key, in first-seen order (indices into load.groups).
    std::map<std::string, std::size_t> groupIndex;
    std::vector<std::size_t> objectGroups;

    // A mesh file (any spelling of its path) parsed with its geometry.
    Result<ScxModel> readModel(std::string_view path) const;
    void sourceDone() {
        ++load.loaded;
        if (progress) progress(load.loaded, load.total);
    }
};

// "maps/x.rpk" → "maps/x.rdb".
std::string placementFilePath(std::string_view packPath);

// The renders of single-ground mode (the ground render's family), or none
// when the map is not drawn from its ground render alone.
Result<std::vector<const RpakEntry*>> singleGroundRenders(Loader& loader, const std::string& packPath,
                                                           const RpakFile& pack, const GroundRecord& ground);
Result<MapLoad> loadSingleGround(Loader& loader, const RpakFile& pack, const GroundRecord& ground,
                                 const std::vector<const RpakEntry*>& renders);

// Only a pending read fails these; everything else is a warning.
Result<void> addPackedGround(Loader& loader, const MapSource& source, const PackedGround& packed);
Result<void> addMeshSource(Loader& loader, const std::string& packPath, const RpakEntry& render,
                           const std::optional<Pose>& groundPose);

Result<void> loadObjects(Loader& loader, const MapSource& source, const std::vector<MapPlacement>* packedPlacements);
Result<void> registerObjectGroups(Loader& loader);

}  // namespace velk::world::steps
