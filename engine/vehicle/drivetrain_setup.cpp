/*
 * Works out the drivetrain's figures from a car's chassis values and its parts' mechanical
 * profiles. Each function takes the chassis's own value when it has one, then the named profile
 * value, then a fixed default. profileValue treats a null profile the same as a missing value, so
 * callers can pass nullptr for a part the car lacks.
 */
#include "engine/vehicle/drivetrain_setup.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace velk::vehicle {
namespace {

std::optional<double> profileValue(const MechanicalProfile* profile, std::string_view name) {
    return profile ? profile->value(name) : std::nullopt;
}

}  // namespace

std::vector<double> forwardRatios(const std::vector<double>& chassisRatios, const MechanicalProfile* transmission) {
    std::vector<double> ratios;
    // Starting at index 1 skips the first element. Zero and negative entries are dropped, so {9,
    // 3.0, 0, 1.5, -1} gives {3.0, 1.5}.
    for (std::size_t i = 1; i < chassisRatios.size(); ++i) {
        if (chassisRatios[i] > 0) ratios.push_back(chassisRatios[i]);
    }
    // The profile is read only when the chassis array gave no positive ratio, so the two sources
    // are never mixed.
    if (!ratios.empty()) return ratios;
    // The gear count is truncated and kept within 0..6: 4.7 gives 4 gears, 9 gives 6, and a
    // negative count gives an empty list.
    const double gears = std::clamp(std::trunc(profileValue(transmission, "gears").value_or(6)), 0.0, 6.0);
    for (int gear = 1; gear <= static_cast<int>(gears); ++gear) {
        ratios.push_back(profileValue(transmission, "ratio[" + std::to_string(gear) + "]").value_or(0));
    }
    return ratios;
}

double reverseRatio(const MechanicalProfile* transmission) { return profileValue(transmission, "ratio[7]").value_or(-3.5); }

double finalDrive(std::optional<double> rearendRatio, const MechanicalProfile* transmission) {
    if (rearendRatio) return *rearendRatio;
    return profileValue(transmission, "end_ratio").value_or(1);
}

Corners driveShares(const std::optional<Corners>& wheelDrive, std::string_view driveType,
                    std::optional<double> driveFront, std::optional<double> defaultDriveFront) {
    if (wheelDrive) {
        Corners shares{};
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            // Negative wheel values count as 0 before summing. {1, 1, 2, -4} sums to 4 and becomes
            // {0.25, 0.25, 0.5, 0}.
            shares[i] = std::max(0.0, (*wheelDrive)[i]);
            sum += shares[i];
        }
        // When every value is 0 or negative, the sum is 0 and the drive type decides instead,
        // which also avoids dividing by zero.
        if (sum > 0) {
            for (double& share : shares) share /= sum;
            return shares;
        }
    }
    if (driveType == "DT_4WD" || driveType == "DT_AWD" || driveType == "3") {
        // The front share is kept within 0..1 and halved per wheel. For example, 0.4 gives 0.2 to
        // each front wheel and 0.3 to each rear wheel, and 1.7 acts as 1.
        const double front = std::clamp(driveFront.value_or(defaultDriveFront.value_or(0.5)), 0.0, 1.0);
        return {front / 2, front / 2, (1 - front) / 2, (1 - front) / 2};
    }
    if (driveType == "DT_FWD" || driveType == "1") return {0.5, 0.5, 0, 0};
    return {0, 0, 0.5, 0.5};
}

double idleRpm(std::optional<double> chassisIdle, const MechanicalProfile* block) {
    return chassisIdle ? *chassisIdle : profileValue(block, "rpm_idle").value_or(900);
}

double revLimit(std::optional<double> chassisLimit, const MechanicalProfile* block) {
    return chassisLimit ? *chassisLimit : profileValue(block, "RPM_limit").value_or(6500);
}

double engineDisplacement(const MechanicalProfile* block, const MechanicalProfile* crank) {
    const auto bore = profileValue(block, "bore");
    const auto stroke = profileValue(crank, "stroke");
    const auto cylinders = profileValue(block, "cylinders");
    if (!bore || !stroke || !cylinders) return 0;
    // Bore and stroke are divided by 1000 to turn millimetres into metres, so the result is in
    // cubic metres. Bore 82.5, stroke 88 and 4 cylinders give about 0.00188.
    return std::numbers::pi / 4 * std::pow(*bore / 1000, 2) * (*stroke / 1000) * *cylinders;
}

}  // namespace velk::vehicle
