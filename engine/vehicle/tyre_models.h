// The tyre force models: the native curve the scripts' coefficients feed
// ("nk2"), a tunable Magic Formula ("pacejka", the default) and a simple
// capped-linear model ("legacy"). Pure functions of the contact state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/base/result.h"
#include "engine/vehicle/wheel_record.h"

namespace velk::vehicle {

enum class TyreModel : std::uint8_t { Pacejka, Legacy, Nk2 };

// "pacejka", "legacy" or "nk2"; nothing for another name.
std::optional<TyreModel> tyreModelNamed(std::string_view name);
std::string_view tyreModelName(TyreModel model);

// The four Magic Formula figures of one axis.
struct MagicFormula {
    double b = 0, c = 0, d = 0, e = 0;
    // D sin(C atan(Bx − E(Bx − atan Bx))).
    double operator()(double x) const;
};

struct TyreModelSettings {
    TyreModel model = TyreModel::Pacejka;
    MagicFormula longitudinal{30, 1, 0.83, 0.97};
    MagicFormula lateral{30, 1.2, 1.2, 0.5};
};

// --- the native curve of the scripts' coefficients -------------------------

enum class CurveSign : std::uint8_t { ClampedAtZero, Signed };

// D Fz sin(c0 atan(X + E(atan X − X))) at slip x and load Fz, every
// intermediate result rounded to single precision. Fewer than 11
// coefficients or a non-finite input: "Invalid native wheel curve"; an
// exponent of the stiffness's fall-off beyond ±120 in base 2: "Native wheel
// curve exponent out of range".
Result<double> nativeWheelCurve(std::span<const double> c, double slip, double load,
                                CurveSign sign = CurveSign::ClampedAtZero);

struct SlipState {
    double longitudinal = 0;  // slip ratio
    double angle = 0;         // slip angle, rad
};

// The slip a tyre feels: kinematic at speed, relaxed towards it at walking
// pace, where the kinematic ratio divides by almost nothing. `wheelSpeed` is
// ωr, `groundSpeed` U, `lateralSpeed` V. Non-finite input or a step that is
// not positive: "Invalid native wheel slip".
Result<SlipState> relaxedSlip(double wheelSpeed, double groundSpeed, double lateralSpeed, double dt,
                              const SlipState& previous);

// The load the curve sees: the linear load up to maxLoad, blended by
// `smooth` with a soft saturation towards it. Non-finite input or a maximum
// that is not positive: "Invalid native tire load".
Result<double> effectiveTyreLoad(double load, double maxLoad, double smooth);

struct TyreForce {
    double longitudinal = 0;  // N along the wheel's forward direction
    double lateral = 0;       // N along the wheel's lateral direction
    double aligning = 0;      // aligning moment ("nk2" only)
};

// "nk2": the native curve over the combined relaxed slip.
Result<TyreForce> nk2TyreForce(const WheelRecord& wheel, const SlipState& slip, double load);

// What the "pacejka" and "legacy" models read of one contact.
struct TyreContact {
    double slipSpeed = 0;     // ωr − U
    double groundSpeed = 0;   // U
    double lateralSpeed = 0;  // V
    double wheelSpeed = 0;    // ωr
    double load = 0;          // Fz, N
    double alignment = 1;     // max(0.25, (down · N)²): how squarely the wheel stands on the ground
};

TyreForce pacejkaTyreForce(const TyreModelSettings& settings, const TyreContact& contact, const WheelRecord* wheel);
TyreForce legacyTyreForce(const TyreContact& contact);

}  // namespace velk::vehicle
