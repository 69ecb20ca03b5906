// The movable props of a map (cones, bins, barriers): objects a car pushes
// and knocks over. Each one sleeps as an interactive box in the obstacle
// index until a car body touches it; it then becomes a rigid box that falls,
// tumbles and slides on the terrain and against walls at a fixed 120 Hz step,
// and goes back to sleep once it has been quiet for a while. Every move is
// reported as a matrix for its render placements.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/result.h"
#include "engine/world/map_collision.h"
#include "engine/world/map_terrain.h"

namespace velk::world {

struct MapPropState {
    Vec3 position{};                 // of the centre of mass
    std::array<double, 4> rotation{0, 0, 0, 1};  // unit quaternion x, y, z, w
    Vec3 velocity{};
    Vec3 angularMomentum{};
};

class MapProps {
public:
    static constexpr double kStep = 1.0 / 120;

    // Receives the prop's motion: its current pose × the inverse of where it
    // was placed.
    using Move = std::function<void(const Matrix4& motion)>;

    MapProps(const MapTerrain& terrain, MapCollision& collision) : terrain_(terrain), collision_(collision) {}
    ~MapProps() { dispose(); }
    MapProps(const MapProps&) = delete;
    MapProps& operator=(const MapProps&) = delete;

    // A prop placed by matrix whose box (in the placement's frame) is given;
    // fails with "Invalid rigid mass" unless the mass is finite and positive.
    Result<std::size_t> add(const Matrix4& matrix, const MapAabb& box, double mass, Move move);
    // Advances the awake props; fails with "Non-finite rigid state" when one
    // of them blew up (it is put back to sleep where it last was sound).
    Result<void> update(double seconds);
    std::size_t awake() const;
    std::size_t count() const { return props_.size(); }
    const MapPropState& state(std::size_t prop) const { return props_[prop].state; }
    bool active(std::size_t prop) const { return props_[prop].active; }
    std::uint64_t colliderId(std::size_t prop) const { return props_[prop].collider.id(); }
    // Takes every prop's collider out of the obstacle index.
    void dispose();

private:
    struct Prop {
        Matrix4 placement{};
        Matrix4 placementInverse{};
        Vec3 centre{};      // of the box, in the placement's frame
        Vec3 half{};
        double mass = 1;
        Vec3 inertia{};     // of a solid box, about its own axes
        MapPropState state;
        MapPropState rest;  // the last sound state, to fall back to
        bool active = false;
        double quiet = 0;
        MapBoxRemover collider;
        Move move;
    };

    void hit(std::size_t prop, MapBody& body, const MapContact& contact);
    void refreshCollider(std::size_t prop);
    void step(Prop& prop, double dt);
    void applyContact(Prop& prop, const Vec3& point, const Vec3& normal, double depth, double bounce, double friction);
    Matrix4 bodyMatrix(const Prop& prop) const;
    std::array<Vec3, 8> corners(const Prop& prop) const;
    Vec3 angularVelocity(const Prop& prop) const;
    Vec3 applyInverseInertia(const Prop& prop, const Vec3& worldVector) const;

    const MapTerrain& terrain_;
    MapCollision& collision_;
    std::vector<Prop> props_;
    double accumulator_ = 0;
};

}  // namespace velk::world
