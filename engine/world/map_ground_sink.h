// Where map loading puts a map's ground: its flat enough triangles into the
// drivable-surface index, its steep ones and its box colliders into the
// obstacle index. Loading settles movable objects on the surface as soon as
// it is fed, so the surface answers while the load goes on.
#pragma once

#include "engine/world/map_collision.h"
#include "engine/world/map_load.h"
#include "engine/world/map_terrain.h"

namespace velk::world {

class MapGroundSink final : public MapGeometrySink {
public:
    MapGroundSink(MapTerrain& terrain, MapCollision& collision) : terrain_(terrain), collision_(collision) {}

    void addTerrain(const ScxModel& model, std::span<const std::string> textures) override {
        terrain_.add(model, textures);
    }
    void addCollision(const ScxModel& model) override { collision_.add(model); }
    void addBox(const Matrix4& matrix, const Vec3& half) override { collision_.addBox(matrix, half); }
    // The terrain alone: objects are placed on the ground, not on each other.
    std::optional<double> groundHeight(double x, double z, double limit) const override {
        double height = terrain_.placementHeight(x, z, limit);
        if (height == MapTerrain::kNoGround) return std::nullopt;
        return height;
    }

private:
    MapTerrain& terrain_;
    MapCollision& collision_;
};

// A map's two ground indices with the sink that fills them, for a load that
// wants movable objects set down on the ground and the surface queried after.
struct MapGroundIndices {
    MapCollision collision;
    MapTerrain terrain;
    MapGroundSink sink{terrain, collision};

    MapGroundIndices() { terrain.setObjects(&collision); }
    MapGroundIndices(const MapGroundIndices&) = delete;
    MapGroundIndices& operator=(const MapGroundIndices&) = delete;
};

}  // namespace velk::world
