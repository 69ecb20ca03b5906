// The corner model: which installed part is the engine block, crank, head,
// transmission, clutch and fuel system, and what each of the four corners
// has for strut, spring, shock, brake and sway bar, each with its health.
// From it come the engine's power (a car missing any of the six engine
// parts cannot run) and the corner values the suspension reads.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/vehicle/drivetrain_profile.h"

namespace velk::vehicle {

// An installed part with a profile, as the assembly reports it.
struct ProfiledPart {
    const MechanicalProfile* profile = nullptr;
    std::string scriptName;
    double health = 1;                // minimum condition of the part and its ancestors; 0 when not in the tree
    std::optional<int> corner;        // 0..3 from its slot on the root, if any
    bool rearSway = false;            // a sway bar on a slot whose id mod 100 is 2
};

struct CornerParts {
    const ProfiledPart* strut = nullptr;
    const ProfiledPart* spring = nullptr;
    const ProfiledPart* shock = nullptr;
    const ProfiledPart* brake = nullptr;
    const ProfiledPart* sway = nullptr;
};

struct SwayValues {
    double force = 0, damping = 0;
};

class CornerModel {
public:
    explicit CornerModel(const std::vector<ProfiledPart>& parts);

    const ProfiledPart* block() const { return block_; }
    const ProfiledPart* crank() const { return crank_; }
    const ProfiledPart* head() const { return head_; }
    const ProfiledPart* transmission() const { return transmission_; }
    const ProfiledPart* clutch() const { return clutch_; }
    const ProfiledPart* fuel() const { return fuel_; }
    const std::vector<const ProfiledPart*>& engineParts() const { return engine_; }
    const CornerParts& corner(int index) const { return corners_[index]; }

    // The lowest health of the six engine parts (0 when one is missing).
    double power() const;
    double spring(int corner) const;
    double damper(int corner) const;
    double support(int corner) const;
    double brake(int corner) const;
    SwayValues sway(int corner) const;

private:
    std::vector<const ProfiledPart*> engine_;
    const ProfiledPart *block_ = nullptr, *crank_ = nullptr, *head_ = nullptr, *transmission_ = nullptr,
                       *clutch_ = nullptr, *fuel_ = nullptr;
    std::array<CornerParts, 4> corners_{};
};

}  // namespace velk::vehicle
