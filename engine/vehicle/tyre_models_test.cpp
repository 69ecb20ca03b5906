#include "engine/vehicle/tyre_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velk::vehicle {
namespace {

// The curve written out plainly in double precision from its definition; the
// model rounds every step to single precision, so they agree to about 1e-6.
double plainCurve(const TyreCoefficients& c, double x, double fz) {
    const double d = c[1] * fz + c[2];
    const double cd = d * c[0];
    const double b = (c[3] * fz + c[4]) * std::exp(-c[5] * fz) / cd;
    const double xx = b * (x + c[9] * fz + c[10]);
    const double e = c[6] * fz * fz + c[7] * fz + c[8];
    return std::max(0.0, d * fz * std::sin(c[0] * std::atan(xx + e * (std::atan(xx) - xx))));
}

TEST(TyreCurve, NativeCurveMatchesItsFormulaAtSampleLoadsAndSlips) {
    TyreCoefficients sporty = kDefaultTyreCoefficients;
    sporty[1] = -2e-5;  // friction falling with load
    sporty[3] = 0.001;  // stiffness growing with load...
    sporty[5] = 1e-4;   // ...and fading
    sporty[7] = 1e-5;
    sporty[9] = 1e-6;
    for (const TyreCoefficients& c : {kDefaultTyreCoefficients, sporty}) {
        for (double load : {250.0, 1000.0, 3500.0, 7000.0}) {
            for (double slip : {0.0, 0.01, 0.05, 0.1, 0.2, 0.5, 1.0}) {
                const double want = plainCurve(c, slip, load);
                const double got = MUST(nativeWheelCurve(c, slip, load));
                EXPECT_NEAR(got, want, 2e-6 * std::max(1.0, std::fabs(want))) << load << " N, slip " << slip;
            }
        }
    }
    // The default tyre peaks near D·Fz = 1.49 Fz and is 0 at no slip.
    const double peak = MUST(nativeWheelCurve(kDefaultTyreCoefficients, 0.12, 4000));
    EXPECT_GT(peak, 0.9 * 1.49 * 4000);
    EXPECT_LE(peak, 1.49 * 4000 * 1.0000001);
    EXPECT_EQ(MUST(nativeWheelCurve(kDefaultTyreCoefficients, 0, 4000)), 0.0);
    // Signed output keeps the direction of a negative slip; clamped output is 0 there.
    EXPECT_LT(MUST(nativeWheelCurve(kDefaultTyreCoefficients, -0.1, 4000, CurveSign::Signed)), -1000);
    EXPECT_EQ(MUST(nativeWheelCurve(kDefaultTyreCoefficients, -0.1, 4000)), 0.0);
    // A zero shape factor gives no force at all.
    TyreCoefficients flat = kDefaultTyreCoefficients;
    flat[0] = 0;
    EXPECT_EQ(MUST(nativeWheelCurve(flat, 0.3, 4000)), 0.0);
}

TEST(TyreCurve, NativeCurveRefusesShortNonFiniteAndOutOfRangeInput) {
    const std::vector<double> shortList(10, 1.0);
    EXPECT_EQ(nativeWheelCurve(shortList, 0.1, 100).error().message(), "Invalid native wheel curve");
    EXPECT_EQ(nativeWheelCurve(kDefaultTyreCoefficients, NAN, 100).error().message(), "Invalid native wheel curve");
    EXPECT_EQ(nativeWheelCurve(kDefaultTyreCoefficients, 0.1, INFINITY).error().message(),
              "Invalid native wheel curve");
    TyreCoefficients steep = kDefaultTyreCoefficients;
    steep[5] = 0.1;  // e^(−0.1 × 1000) = 2^−144
    EXPECT_EQ(nativeWheelCurve(steep, 0.1, 1000).error().message(), "Native wheel curve exponent out of range");
    EXPECT_TRUE(nativeWheelCurve(steep, 0.1, 800).has_value());  // 2^−115.4 is within range
}

TEST(TyreSlip, KinematicAtSpeedRelaxedAtWalkingPace) {
    // At 20 m/s the blend is 1: plain kinematic slip and angle.
    const SlipState fast = MUST(relaxedSlip(22, 20, 1, 1.0 / 120, {}));
    EXPECT_DOUBLE_EQ(fast.longitudinal, 0.1);
    EXPECT_DOUBLE_EQ(fast.angle, std::atan(1.0 / 20));
    // At rest the kinematic part is 0 and the relaxed part integrates the speeds.
    const double dt = 1.0 / 120;
    const SlipState still = MUST(relaxedSlip(0.5, 0, 0.2, dt, {0.01, 0.02}));
    EXPECT_DOUBLE_EQ(still.longitudinal, (0.3 * 0.01 + 0.5 * dt) / ((500 * dt * 0.1 + 1) * 0.3));
    EXPECT_DOUBLE_EQ(still.angle, (0.5 * 0.02 + 0.2 * dt) / ((500 * dt * 0.2 + 1) * 0.5));
    // Half-way (U = 5.1: blend 0.5) the two mix equally.
    const SlipState mid = MUST(relaxedSlip(6.1, 5.1, 0, dt, {}));
    const double relaxed = std::clamp(1.0 * dt / ((500 * dt * 0.1 + 1) * 0.3), -1.0, 1.0);
    EXPECT_NEAR(mid.longitudinal, 0.5 * (1.0 / 5.1) + 0.5 * relaxed, 1e-15);
    // The relaxed values are limited to ±1.
    EXPECT_EQ(MUST(relaxedSlip(1e6, 0, -1e6, dt, {})).longitudinal, 1.0);
    EXPECT_EQ(MUST(relaxedSlip(1e6, 0, -1e6, dt, {})).angle, -1.0);
    for (auto bad : {relaxedSlip(NAN, 0, 0, dt, {}), relaxedSlip(0, 0, 0, 0, {}), relaxedSlip(0, 0, 0, dt, {INFINITY, 0})}) {
        ASSERT_FALSE(bad.has_value());
        EXPECT_EQ(bad.error().message(), "Invalid native wheel slip");
    }
}

TEST(TyreLoad, EffectiveLoadBlendsLinearAndSaturatedLoad) {
    for (double load : {0.0, 2000.0, 8000.0, 20000.0}) {
        for (double smooth : {0.0, 0.4, 1.0}) {
            const double want = (1 - smooth) * std::min(load, 8000.0) +
                                std::atan(load * M_PI / 16000) * 8000 * 2 / M_PI * smooth;
            EXPECT_NEAR(MUST(effectiveTyreLoad(load, 8000, smooth)), want, 1e-9) << load << " " << smooth;
        }
    }
    EXPECT_EQ(effectiveTyreLoad(100, 0, 0.4).error().message(), "Invalid native tire load");
    EXPECT_EQ(effectiveTyreLoad(NAN, 8000, 0.4).error().message(), "Invalid native tire load");
}

TEST(TyreModels, Nk2SplitsTheCurveForceByTheCombinedSlip) {
    WheelRecord wheel;
    const double load = 3000;
    const double effective = MUST(effectiveTyreLoad(load, 8000, 0.4));
    struct Case { double slip, angle; };
    for (Case c : std::vector<Case>{{0.08, 0}, {0, 0.05}, {-0.1, 0.03}, {0.3, -0.2}}) {
        const TyreForce force = MUST(nk2TyreForce(wheel, {c.slip, c.angle}, load));
        const double lat = std::sin(c.angle);
        const double lon = std::cos(c.angle) * c.slip;
        const double m = std::hypot(lat, lon);
        const double f = plainCurve(wheel.pacejka, m, effective);
        EXPECT_NEAR(force.longitudinal, f * lon / m, 1e-5 * f) << c.slip << " " << c.angle;
        EXPECT_NEAR(force.lateral, -f * lat / m, 1e-5 * f) << c.slip << " " << c.angle;
    }
    // No slip, no force.
    const TyreForce none = MUST(nk2TyreForce(wheel, {0, 0}, load));
    EXPECT_EQ(none.longitudinal, 0.0);
    EXPECT_EQ(none.lateral, 0.0);
    // A load-sensitivity reference softens the stiffness above it.
    WheelRecord sensitive;
    sensitive.setCoefficient(15, 1000);
    sensitive.setCoefficient(16, 500);
    EXPECT_LT(MUST(nk2TyreForce(sensitive, {0.02, 0}, load)).longitudinal,
              MUST(nk2TyreForce(wheel, {0.02, 0}, load)).longitudinal);
}

TEST(TyreModels, PacejkaFollowsTheMagicFormulaWithFrictionCircle) {
    const TyreModelSettings settings;
    auto mf = [](double b, double c, double d, double e, double x) {
        return d * std::sin(c * std::atan(b * x - e * (b * x - std::atan(b * x))));
    };
    // Straight-line braking: no lateral speed, full longitudinal grip.
    TyreContact braking{.slipSpeed = -3, .groundSpeed = 20, .lateralSpeed = 0, .wheelSpeed = 17, .load = 4000, .alignment = 1};
    TyreForce f = pacejkaTyreForce(settings, braking, nullptr);
    EXPECT_EQ(f.lateral, 0.0);
    EXPECT_NEAR(f.longitudinal, 4000 * mf(30, 1, 0.83, 0.97, -3.0 / 20), 1e-9);
    // Cornering at a small angle: the lateral force is capped by 4200 |V|.
    TyreContact creeping{.slipSpeed = 0, .groundSpeed = 10, .lateralSpeed = 0.05, .wheelSpeed = 10, .load = 4000, .alignment = 1};
    EXPECT_NEAR(pacejkaTyreForce(settings, creeping, nullptr).lateral, -0.05 * 4200, 1e-9);
    // Cornering hard and braking: the longitudinal force shrinks by the friction circle.
    TyreContact both{.slipSpeed = -2, .groundSpeed = 15, .lateralSpeed = 2, .wheelSpeed = 13, .load = 3000, .alignment = 0.81};
    f = pacejkaTyreForce(settings, both, nullptr);
    const double d = 3000 * 0.81;
    const double angle = std::atan2(2.0, 15.0);
    const double lateral = -d * mf(30, 1.2, 1.2, 0.5, angle);
    const double q = std::min(1.0, std::fabs(lateral) / (d * 1.2));
    EXPECT_NEAR(f.lateral, lateral, 1e-9);
    EXPECT_NEAR(f.longitudinal, d * mf(30, 1, 0.83, 0.97, -2.0 / 15) * std::sqrt(1 - q * q), 1e-9);
    // A wheel record with twice the reference friction grips twice as hard (within its clamp).
    WheelRecord grippy;
    grippy.friction = 2 * 1.76863;
    grippy.sliction = 0.814;
    grippy.stiffness = 17.6839;
    EXPECT_NEAR(pacejkaTyreForce(settings, braking, &grippy).longitudinal, 2 * pacejkaTyreForce(settings, braking, nullptr).longitudinal, 1e-9);
}

TEST(TyreModels, LegacyClampsLinearForcesToTheLoad) {
    TyreContact small{.slipSpeed = 0.1, .groundSpeed = 10, .lateralSpeed = -0.1, .wheelSpeed = 10.1, .load = 4000, .alignment = 1};
    TyreForce f = legacyTyreForce(small);
    EXPECT_DOUBLE_EQ(f.lateral, 420);
    EXPECT_DOUBLE_EQ(f.longitudinal, 340);
    TyreContact sliding{.slipSpeed = 6, .groundSpeed = 10, .lateralSpeed = 0, .wheelSpeed = 16, .load = 4000, .alignment = 1};
    f = legacyTyreForce(sliding);
    EXPECT_DOUBLE_EQ(f.longitudinal, 1.05 * 4000 * (1 - 0.28));
    TyreContact drifting{.slipSpeed = 0, .groundSpeed = 10, .lateralSpeed = 4, .wheelSpeed = 10, .load = 4000, .alignment = 1};
    f = legacyTyreForce(drifting);
    EXPECT_DOUBLE_EQ(f.lateral, -1.2 * 4000);
    EXPECT_EQ(f.longitudinal, 0.0);
}

TEST(TyreModels, NamesRoundTrip) {
    for (TyreModel model : {TyreModel::Pacejka, TyreModel::Legacy, TyreModel::Nk2}) {
        EXPECT_EQ(tyreModelNamed(tyreModelName(model)), model);
    }
    EXPECT_FALSE(tyreModelNamed("magic").has_value());
}

}  // namespace
}  // namespace velk::vehicle
