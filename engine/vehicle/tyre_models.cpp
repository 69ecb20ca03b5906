/*
 * Evaluates tyre forces under three models, plus the slip and load inputs the nk2 model needs. For
 * nk2, `relaxedSlip` supplies the slip and `effectiveTyreLoad` the load, and `nativeWheelCurve`
 * turns them into one force. That force is split along the combined slip direction, and a
 * fixed-curve aligning moment is added. The pacejka and legacy models read a `TyreContact`
 * directly, never fail, and trim longitudinal force by the share of lateral grip in use.
 */
#include "engine/vehicle/tyre_models.h"

#include <algorithm>
#include <cmath>

#include "engine/base/sim_math.h"

namespace velk::vehicle {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Rounds through float so each step of the native curve carries single precision.
double single(double value) { return static_cast<double>(static_cast<float>(value)); }

bool allFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

std::optional<TyreModel> tyreModelNamed(std::string_view name) {
    if (name == "pacejka") return TyreModel::Pacejka;
    if (name == "legacy") return TyreModel::Legacy;
    if (name == "nk2") return TyreModel::Nk2;
    return std::nullopt;
}

std::string_view tyreModelName(TyreModel model) {
    switch (model) {
    case TyreModel::Pacejka: return "pacejka";
    case TyreModel::Legacy: return "legacy";
    case TyreModel::Nk2: return "nk2";
    }
    // Reached only for a value outside the enumerators.
    return "pacejka";
}

double MagicFormula::operator()(double x) const {
    const double bx = b * x;
    return d * simSin(c * simAtan(bx - e * (bx - simAtan(bx))));
}

Result<double> nativeWheelCurve(std::span<const double> c, double slip, double load, CurveSign sign) {
    // Only the first 11 coefficients are checked and used, so longer spans such as a full
    // coefficient array are accepted.
    if (c.size() < 11 || !allFinite({slip, load}) ||
        !std::all_of(c.begin(), c.begin() + 11, [](double v) { return std::isfinite(v); })) {
        return fail("Invalid native wheel curve");
    }
    const double fz = std::max(0.0, load);
    const double d = single(c[1] * fz + c[2]);
    const double cd = single(d * c[0]);
    // Returning here avoids dividing by cd to get b, for example when c0 is 0.
    if (cd == 0) {
        return 0.0;
    }
    const double exponent = single(-c[5] * fz);
    // Dividing by ln 2 gives the exponent in base 2. c5 = 0.1 at 1000 N gives −100, about −144 in
    // base 2, and fails. At 800 N it is about −115.4 and passes.
    if (std::fabs(exponent) / 0.69314718055994530942 > 120) {
        return fail("Native wheel curve exponent out of range");
    }
    const double bcd = single(single(c[3] * fz + c[4]) * single(simExp(exponent)));
    const double b = single(bcd / cd);
    const double x = single(b * single(slip + single(c[9] * fz) + c[10]));
    const double e = single(single(c[6] * fz * fz) + single(c[7] * fz) + c[8]);
    const double atanX = single(simAtan(x));
    const double inner = single(x + single(e * single(atanX - x)));
    const double force = single(single(d * fz) * single(simSin(single(c[0] * single(simAtan(inner))))));
    if (!std::isfinite(force)) {
        return fail("Invalid native wheel curve");
    }
    // Clamped mode turns negative forces, such as those from a negative slip, into 0.
    return sign == CurveSign::Signed ? force : std::max(0.0, force);
}

Result<SlipState> relaxedSlip(double wheelSpeed, double groundSpeed, double lateralSpeed, double dt,
                              const SlipState& previous) {
    if (!allFinite({wheelSpeed, groundSpeed, lateralSpeed, dt, previous.longitudinal, previous.angle}) ||
        !(dt > 0)) {
        return fail("Invalid native wheel slip");
    }
    // Limits 1 and 1, relaxation 0.3 and 0.5, transition scale 0.1, speed
    // threshold 0.1, damping 0.1 and 0.2.
    const double r = std::fabs(groundSpeed);
    // The blend rises linearly from 0 at |U| = 0.1 to 1 at |U| = 10.1; U = 5.1 gives 0.5.
    const double blend = std::clamp((r - 0.1) * 0.1, 0.0, 1.0);
    SlipState kinematic;
    // At or below 0.1 the kinematic slip stays 0 rather than dividing by a near-zero speed.
    if (r > 0.1) {
        kinematic.longitudinal = (wheelSpeed - groundSpeed) / r;
        kinematic.angle = simAtan(lateralSpeed / r);
    }
    if (blend >= 1) {
        return kinematic;
    }
    SlipState relaxed;
    // The relaxed state adds speed times dt to the scaled previous value and divides by a damping
    // term that grows with dt. It is then clamped to ±1.
    relaxed.longitudinal = std::clamp(
        (0.3 * previous.longitudinal + (wheelSpeed - groundSpeed) * dt) / ((500 * dt * 0.1 + 1) * 0.3), -1.0, 1.0);
    relaxed.angle =
        std::clamp((0.5 * previous.angle + lateralSpeed * dt) / ((500 * dt * 0.2 + 1) * 0.5), -1.0, 1.0);
    return SlipState{kinematic.longitudinal * blend + relaxed.longitudinal * (1 - blend),
                     kinematic.angle * blend + relaxed.angle * (1 - blend)};
}

Result<double> effectiveTyreLoad(double load, double maxLoad, double smooth) {
    if (!allFinite({load, maxLoad, smooth}) || !(maxLoad > 0)) {
        return fail("Invalid native tire load");
    }
    constexpr double k = 0;  // no camber term
    // With k fixed at 0 this factor is exactly 1.
    const double camber = (std::sqrt(std::max(0.0, 1 - k * k)) + 1) / 2;
    // With smooth 0 the load is min(load, maxLoad). With smooth 1 it rises towards maxLoad; at
    // load = maxLoad it is about 0.64 maxLoad.
    return camber * ((1 - smooth) * std::min(load, maxLoad) +
                     simAtan(load * kPi / (2 * maxLoad)) * maxLoad * 2 / kPi * smooth);
}

Result<TyreForce> nk2TyreForce(const WheelRecord& wheel, const SlipState& slip, double load) {
    const TyreCoefficients& c = wheel.pacejka;
    const double effective = TRY(effectiveTyreLoad(load, c[kTyreMaxLoad], c[kTyreLoadSmooth]));
    const double lateralPart = simSin(slip.angle);
    // frictionX weights only the longitudinal slip, so it tilts the force split as well as the
    // magnitude.
    const double longitudinalPart = simCos(slip.angle) * slip.longitudinal * c[kTyreFrictionX];
    const double magnitude = std::sqrt(lateralPart * lateralPart + longitudinalPart * longitudinalPart);
    std::array<double, 11> curve{};
    std::copy(c.begin(), c.begin() + 11, curve.begin());
    if (c[16] > 0) {
        // With c15 = 1000, c16 = 500 and an effective load of 2000, c4 is scaled by 1500/2500 =
        // 0.6.
        curve[4] = c[4] * (c[15] + c[16]) / (effective + c[16]);
    }
    TyreForce force;
    // Below 1e-4 combined slip both forces stay 0, which avoids dividing by the magnitude.
    if (magnitude > 1e-4) {
        const double f = TRY(nativeWheelCurve(curve, magnitude, effective));
        force.longitudinal = f * longitudinalPart / magnitude;
        force.lateral = -f * lateralPart / magnitude;
    }
    static constexpr std::array<double, 11> kAligning = {-2.3, 0, 1.49, 0, 15.2, 0, 0, 0, -1, 0, 0};
    // The signed curve lets the aligning moment follow the slip angle's sign.
    force.aligning = TRY(nativeWheelCurve(kAligning, slip.angle * c[kTyreFriction], effective, CurveSign::Signed));
    return force;
}

TyreForce pacejkaTyreForce(const TyreModelSettings& settings, const TyreContact& contact, const WheelRecord* wheel) {
    const double slip =
        contact.slipSpeed / std::max({2.0, std::fabs(contact.groundSpeed), std::fabs(contact.wheelSpeed)});
    const double angle = simAtan2(contact.lateralSpeed, std::max(2.0, std::fabs(contact.groundSpeed)));
    const double load = std::max(0.0, contact.load * contact.alignment);

    // How the car's own tyre differs from the reference tyre the figures are tuned for.
    double friction = 1, stiffness = 1, loadFactor = 1, sliction = 1, frictionX = 1;
    if (wheel != nullptr) {
        // Each figure is the ratio to a reference value, clamped; a null wheel leaves every factor
        // at 1.
        friction = std::clamp(wheel->friction / 1.76863, 0.2, 2.5);
        stiffness = std::clamp(wheel->stiffness / 17.6839, 0.4, 2.5);
        // This factor drops below 1 only when the contact load exceeds maxLoad; for example, 4000
        // N max under 5000 N gives 0.8.
        loadFactor = wheel->maxLoad > 0 ? std::min(1.0, wheel->maxLoad / std::max(wheel->maxLoad, contact.load)) : 1;
        sliction = std::clamp(wheel->sliction / 0.814, 0.3, 1.5);
        frictionX = wheel->frictionX;
    }
    const double grip =
        friction * loadFactor * (1 + (sliction - 1) * std::min(1.0, 2 * std::sqrt(slip * slip + angle * angle)));
    MagicFormula lateral = settings.lateral;
    MagicFormula longitudinal = settings.longitudinal;
    lateral.b *= stiffness;
    longitudinal.b *= stiffness;
    lateral.d *= grip;
    longitudinal.d *= grip * frictionX;

    TyreForce force;
    // The caps keep forces proportional to sliding speed near zero; |V| = 0.05 caps lateral force
    // at 210 N.
    const double lateralCap = std::fabs(contact.lateralSpeed) * 4200;
    force.lateral = std::clamp(-load * lateral(angle), -lateralCap, lateralCap);
    const double lateralGrip = load * lateral.d;
    // Zero lateral grip counts as fully used, leaving no longitudinal force.
    const double used = lateralGrip > 0 ? std::min(1.0, std::fabs(force.lateral) / lateralGrip) : 1.0;
    const double longitudinalCap = std::fabs(contact.slipSpeed) * 3400;
    force.longitudinal = std::clamp(load * longitudinal(slip) * std::sqrt(std::max(0.0, 1 - used * used)),
                                    -longitudinalCap, longitudinalCap);
    return force;
}

TyreForce legacyTyreForce(const TyreContact& contact) {
    const double load = std::max(0.0, contact.load * contact.alignment);
    const double sliding =
        std::min(1.0, std::sqrt(contact.slipSpeed * contact.slipSpeed + contact.lateralSpeed * contact.lateralSpeed) / 3);
    const double longitudinalCap = 1.05 * load * (1 - 0.28 * sliding);
    const double lateralCap = 1.2 * load * (1 - 0.08 * std::min(1.0, std::fabs(contact.slipSpeed) / 3));
    TyreForce force;
    // A lateral speed of −0.1 gives 420 N, well under the 4800 N cap at 4000 N load.
    force.lateral = std::clamp(-4200 * contact.lateralSpeed, -lateralCap, lateralCap);
    const double ratio = lateralCap > 0 ? force.lateral / lateralCap : 0;
    // A lateral force at its cap leaves a longitudinal cap of 0.
    const double cap = longitudinalCap * std::sqrt(std::max(0.0, 1 - ratio * ratio));
    force.longitudinal = std::clamp(3400 * contact.slipSpeed, -cap, cap);
    return force;
}

}  // namespace velk::vehicle
