/*
 * Answers MapGround's vehicle queries. Surface samples go to the terrain, and point and body
 * contacts go to the obstacle index. Each MapContact is copied into a vehicle GroundContact:
 * point, normal and depth.
 */
#include "engine/world/map_ground.h"

namespace velk::world {

namespace {

// Field order follows GroundContact's: point, normal, depth.
vehicle::GroundContact groundContact(const MapContact& hit) { return {hit.point, hit.normal, hit.depth}; }

}  // namespace

std::optional<vehicle::GroundSample> MapGround::sample(double x, double z, std::optional<double> maxHeight) const {
    return terrain_.sample(x, z, maxHeight);
}

std::optional<vehicle::GroundContact> MapGround::contact(const Vec3& point, double radius, bool includeBoxes,
                                                         double verticalRadius) const {
    std::optional<MapContact> hit = collision_.contact(point, radius, includeBoxes, verticalRadius);
    if (!hit) return std::nullopt;
    return groundContact(*hit);
}

std::optional<vehicle::GroundContact> MapGround::bodyContact(const vehicle::OrientedBox& body) {
    // Uses the dynamics last given to setBodyDynamics, which may be null.
    return bodyContact(body, dynamics_);
}

std::optional<vehicle::GroundContact> MapGround::bodyContact(const vehicle::OrientedBox& body,
                                                             MapBodyDynamics* dynamics) {
    // With null dynamics the props treat the body as one that cannot be moved.
    MapBody mapBody{body, dynamics};
    std::optional<MapContact> hit = collision_.bodyContact(mapBody);
    if (!hit) return std::nullopt;
    return groundContact(*hit);
}

}  // namespace velk::world
