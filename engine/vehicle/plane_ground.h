// A ground that is one plane, flat or tilted, with optional static boxes:
// the empty test area, and the fixture of the physics tests. It answers the
// same questions a loaded map does.
#pragma once

#include <vector>

#include "engine/vehicle/vehicle_ground.h"

namespace velk::vehicle {

struct GroundBox {
    Vec3 min{};
    Vec3 max{};
};

class PlaneGround final : public VehicleGround {
public:
    // The plane through `point` with the (normalised) upward `normal`.
    explicit PlaneGround(Vec3 point = {0, 0, 0}, Vec3 normal = {0, 1, 0}, SurfaceKind surface = SurfaceKind::Road);

    void addBox(const GroundBox& box) { boxes_.push_back(box); }
    const std::vector<GroundBox>& boxes() const { return boxes_; }

    double heightAt(double x, double z) const;

    std::optional<GroundSample> sample(double x, double z, std::optional<double> maxHeight) const override;
    std::optional<GroundContact> contact(const Vec3& point, double radius, bool includeBoxes,
                                         double verticalRadius) const override;
    std::optional<GroundContact> bodyContact(const OrientedBox& body) override;

private:
    Vec3 point_;
    Vec3 normal_;
    SurfaceKind surface_;
    std::vector<GroundBox> boxes_;
};

}  // namespace velk::vehicle
