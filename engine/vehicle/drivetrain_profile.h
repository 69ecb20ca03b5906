// The mechanical profile of a part: the numbers its Java source assigns
// (spring forces, gear ratios, turbo settings, ...), read from the source
// text without running it. The drivetrain and the suspension take their
// settings from these profiles.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/vehicle/part_config.h"

namespace velk::vehicle {

enum class ProfileKind : std::uint8_t { Suspension, Spring, Shock, Brake, Sway, Engine };

// A resource literal as written in a script: "cars.racers.Rovuda:0x12r".
struct ScriptResource {
    std::string pack;  // dotted, as written
    std::uint32_t id = 0;

    friend bool operator==(const ScriptResource&, const ScriptResource&) = default;
};

// A slot a suspension moves: its base slot id (added to the wheel's id) and
// the position it puts the slot at.
struct SlotPosition {
    double base = 0;
    Vec3 position{};

    friend bool operator==(const SlotPosition&, const SlotPosition&) = default;
};

struct MechanicalProfile {
    ProfileKind kind = ProfileKind::Engine;
    std::string source;                      // the script path
    std::map<std::string, double> values;    // "force", "ratio[3]", ...
    std::vector<double> hub, arm;            // wheel.setHub and wheel.setArm arguments
    std::optional<std::string> drive;        // text assigned to drive_type
    std::optional<std::string> transmissionType;  // the TT_ word assigned to type
    std::map<std::string, ScriptResource> renderVariants;  // brakes: "FL", "FR", "RL", "RR"
    std::vector<SlotPosition> slotPositions;  // suspensions

    std::optional<double> value(std::string_view name) const {
        const auto found = values.find(std::string(name));
        return found == values.end() ? std::nullopt : std::optional<double>(found->second);
    }
};

// The kind of part a class is from the name it extends (and, for engine
// parts, the folder of its CFG file); nothing for parts without a profile.
std::optional<ProfileKind> profileKind(std::string_view extendsName, std::string_view cfgPath);

// Reads the profile from a part's Java source (comments and all); nothing
// when the part has no profile.
std::optional<MechanicalProfile> readMechanicalProfile(std::string_view source, std::string_view scriptPath,
                                                      std::string_view cfgPath);

}  // namespace velk::vehicle
