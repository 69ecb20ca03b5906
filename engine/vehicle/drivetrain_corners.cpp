/*
 * Sorts a vehicle's profiled parts into six engine roles and four corners of suspension slots,
 * then multiplies profile numbers by part health to give the engine's power and each corner's
 * values. The constructor walks the parts once and keeps pointers into the caller's vector, so
 * that vector must outlive the model and must not be resized. For each role, the first part that
 * matches wins and later matches are ignored. The value methods read only those pointers, and an
 * empty role gives health 0 and value 0, so any product or minimum it enters becomes 0.
 */
#include "engine/vehicle/drivetrain_corners.h"

#include <algorithm>

#include "engine/base/ascii.h"

namespace velk::vehicle {
namespace {

// A missing part counts as health 0, so any product or minimum that includes it drops to 0.
double healthOf(const ProfiledPart* part) { return part ? part->health : 0; }
// Gives 0 both for a missing part and for a profile that never assigned `name`.
double valueOf(const ProfiledPart* part, std::string_view name) {
    return part && part->profile ? part->profile->value(name).value_or(0) : 0;
}
// Dereferences the profile without a check, which holds only because the constructor skips parts
// without one before calling this.
bool has(const ProfiledPart& part, std::string_view name) { return part.profile->value(name).has_value(); }
// Case-insensitive substring test on the script name: "parts/engines/Clutch_Sport.java" lowers to
// text that contains "clutch".
bool named(const ProfiledPart& part, std::string_view word) {
    return asciiLower(part.scriptName).find(word) != std::string::npos;
}

}  // namespace

CornerModel::CornerModel(const std::vector<ProfiledPart>& parts) {
    for (const ProfiledPart& part : parts) {
        if (!part.profile) continue;
        if (part.profile->kind == ProfileKind::Engine) {
            // Every engine-kind part is listed here whatever its role, and one part can fill
            // several roles if it assigns several of the keys below.
            engine_.push_back(&part);
            // The first part that looks like each piece is that piece.
            if (!block_ && has(part, "cylinders")) block_ = &part;
            if (!crank_ && has(part, "stroke")) crank_ = &part;
            if (!head_ && has(part, "intake_valve_diam")) head_ = &part;
            if (!transmission_ && has(part, "gears")) transmission_ = &part;
            if (!clutch_ && named(part, "clutch")) clutch_ = &part;
            if (!fuel_ && (named(part, "fuel_rail") || named(part, "carburetor"))) fuel_ = &part;
            continue;
        }
        if (part.profile->kind == ProfileKind::Sway) {
            // Sway bars need no corner index: a front bar fills corners 0 and 1, a rear bar fills
            // corners 2 and 3.
            for (int corner : part.rearSway ? std::array{2, 3} : std::array{0, 1}) {
                if (!corners_[corner].sway) corners_[corner].sway = &part;
            }
            continue;
        }
        // Parts with no corner or one outside 0..3 are dropped, such as a brake reported at corner
        // 7.
        if (!part.corner || *part.corner < 0 || *part.corner > 3) continue;
        CornerParts& corner = corners_[*part.corner];
        const ProfiledPart** slot = nullptr;
        switch (part.profile->kind) {
            case ProfileKind::Suspension: slot = &corner.strut; break;
            case ProfileKind::Spring: slot = &corner.spring; break;
            case ProfileKind::Shock: slot = &corner.shock; break;
            case ProfileKind::Brake: slot = &corner.brake; break;
            default: break;
        }
        // Only the first part of each kind fills a corner slot; kinds with no case here leave
        // `slot` null and are ignored.
        if (slot && !*slot) *slot = &part;
    }
}

double CornerModel::power() const {
    // With healths 0.9, 1, 1, 0.8, 0.7 and 1 this gives 0.7; one null role makes it 0.
    return std::min({healthOf(block_), healthOf(crank_), healthOf(head_), healthOf(transmission_), healthOf(clutch_),
                     healthOf(fuel_)});
}

// `c` must be 0..3 because `corners_` is indexed without a check. For example, force 40000 ×
// spring health 0.8 × strut health 0.5 gives 16000, and a missing strut gives 0.
double CornerModel::spring(int c) const {
    const CornerParts& parts = corners_[c];
    return valueOf(parts.spring, "force") * healthOf(parts.spring) * healthOf(parts.strut);
}

double CornerModel::damper(int c) const {
    const CornerParts& parts = corners_[c];
    return valueOf(parts.shock, "damping") * healthOf(parts.shock) * healthOf(parts.strut);
}

// A corner stands only as well as the weaker of its strut and spring.
double CornerModel::support(int c) const {
    const CornerParts& parts = corners_[c];
    return std::min(healthOf(parts.strut), healthOf(parts.spring));
}

double CornerModel::brake(int c) const {
    const CornerParts& parts = corners_[c];
    return healthOf(parts.brake) * healthOf(parts.strut);
}

// Both numbers are scaled by the bar's health: force 9000 at health 0.5 gives 4500.
SwayValues CornerModel::sway(int c) const {
    const ProfiledPart* bar = corners_[c].sway;
    return {valueOf(bar, "force") * healthOf(bar), valueOf(bar, "damping") * healthOf(bar)};
}

}  // namespace velk::vehicle
