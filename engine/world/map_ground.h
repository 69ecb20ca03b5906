// A loaded map as the ground a vehicle stands on: the drivable surface of
// its terrain, the walls and static boxes of its obstacle index, and its
// movable props, which take a car body's hit through their interactive
// boxes and push back on the body's dynamics when the physics names them.
#pragma once

#include "engine/vehicle/vehicle_ground.h"
#include "engine/world/map_collision.h"
#include "engine/world/map_terrain.h"

namespace velk::world {

class MapGround final : public vehicle::VehicleGround {
public:
    MapGround(const MapTerrain& terrain, MapCollision& collision) : terrain_(terrain), collision_(collision) {}

    std::optional<vehicle::GroundSample> sample(double x, double z, std::optional<double> maxHeight) const override;
    std::optional<vehicle::GroundContact> contact(const Vec3& point, double radius, bool includeBoxes,
                                                  double verticalRadius) const override;
    // Against static boxes; a prop touched by the body is pushed by the prop
    // rules, against the body's dynamics when set (see below), otherwise as
    // if the body could not be moved.
    std::optional<vehicle::GroundContact> bodyContact(const vehicle::OrientedBox& body) override;
    std::optional<vehicle::GroundContact> bodyContact(const vehicle::OrientedBox& body, MapBodyDynamics* dynamics);

    // The dynamics of the vehicle whose body the next bodyContact calls
    // describe (its mass and velocity for the prop impulses); null for none.
    void setBodyDynamics(MapBodyDynamics* dynamics) { dynamics_ = dynamics; }

private:
    const MapTerrain& terrain_;
    MapCollision& collision_;
    MapBodyDynamics* dynamics_ = nullptr;
};

}  // namespace velk::world
