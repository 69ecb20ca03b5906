/*
 * Checks the deterministic maths functions against the platform's <cmath>. Each test sweeps a
 * range of arguments and adds chosen points, then measures the gap in units in the last place with
 * ulpDistance. Where results are tiny or subnormal, the gap is taken as an absolute error instead.
 * The special values (signed zeros, infinities, NaN) are then checked one by one. The sine test
 * also requires simSin and simCos to equal what simSinCos gave, and the pow test widens its
 * tolerance with the size of y·log x.
 */
#include "engine/base/sim_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace velk {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// A quiet NaN compares unequal to everything, including itself, so results built from it are
// checked with std::isnan rather than EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Distance in representable doubles between two finite values of one sign.
std::uint64_t ulpDistance(double a, double b) {
    // +0 and -0 compare equal, so they count as zero apart here and never reach the sign branch
    // below.
    if (a == b) {
        return 0;
    }
    // Across zero the distance is the sum of each value's distance to +0. The recursion stops
    // after one level because fabs makes both arguments non-negative.
    if (std::signbit(a) != std::signbit(b)) {
        return ulpDistance(std::fabs(a), 0.0) + ulpDistance(std::fabs(b), 0.0);
    }
    // For non-negative finite doubles the bit pattern read as an integer grows with the value, so
    // one integer step is one representable double; 1.0 and the next double up are 1 apart.
    const auto ia = std::bit_cast<std::int64_t>(std::fabs(a));
    const auto ib = std::bit_cast<std::int64_t>(std::fabs(b));
    return static_cast<std::uint64_t>(ia > ib ? ia - ib : ib - ia);
}

// A spread of arguments: a regular sweep plus values just off the points
// where the implementations switch ranges.
std::vector<double> sweep(double from, double to, int count) {
    std::vector<double> values;
    for (int i = 0; i <= count; ++i) {
        // Gives count + 1 values from `from` to `to`, both ends included; with (-40, 40, 20011)
        // the step is 80/20011, about 0.004.
        values.push_back(from + (to - from) * i / count);
    }
    return values;
}

TEST(SimMath, SineAndCosineAgreeWithTheLibraryToTwoUlps) {
    std::vector<double> angles = sweep(-40.0, 40.0, 20011);
    // Angles near multiples of pi/4 and large angles up to 1e6 + 0.25 are added to the sweep, each
    // with its negation, since large angles stress the argument reduction.
    for (double x : {1e-300, 1e-9, 0.785398163397448, 0.7853981633974484, 1.5707963267948966, 3.141592653589793,
                     4.71238898038469, 6.283185307179586, 100.0, 1234.5678, 99999.5, 1e6 + 0.25}) {
        angles.push_back(x);
        angles.push_back(-x);
    }
    for (double x : angles) {
        double sine = 0;
        double cosine = 0;
        simSinCos(x, sine, cosine);
        // Near a zero of the function the result is tiny: compare on the
        // scale of the argument's reduction instead of the result's ulps.
        const double sinExpected = std::sin(x);
        const double cosExpected = std::cos(x);
        // Near a zero an ulp bound would demand accuracy the reduction of a large angle cannot
        // give, so the bound becomes 1e-16 times |x| (at least 1): about 1e-10 at x = 1e6.
        if (std::fabs(sinExpected) > 1e-6) {
            EXPECT_LE(ulpDistance(sine, sinExpected), 2u) << "sin " << x;
        } else {
            EXPECT_NEAR(sine, sinExpected, 1e-16 * std::max(1.0, std::fabs(x))) << "sin " << x;
        }
        if (std::fabs(cosExpected) > 1e-6) {
            EXPECT_LE(ulpDistance(cosine, cosExpected), 2u) << "cos " << x;
        } else {
            EXPECT_NEAR(cosine, cosExpected, 1e-16 * std::max(1.0, std::fabs(x))) << "cos " << x;
        }
        // The single-function forms must give the same values as the paired call, so choosing one
        // or the other cannot change a replay.
        EXPECT_EQ(simSin(x), sine);
        EXPECT_EQ(simCos(x), cosine);
    }
    // Compared as bits, because -0.0 == 0.0 would let a lost sign pass.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(simSin(-0.0)), std::bit_cast<std::uint64_t>(-0.0));
    EXPECT_TRUE(std::isnan(simSin(kInf)));
    EXPECT_TRUE(std::isnan(simCos(-kInf)));
    EXPECT_TRUE(std::isnan(simSin(kNaN)));
    EXPECT_NEAR(simTan(0.5), std::tan(0.5), 4e-16);
}

TEST(SimMath, ArcTangentsAgreeWithTheLibraryToTwoUlps) {
    std::vector<double> values = sweep(-12.0, 12.0, 9601);
    // Specific points are added with their negations to the regular sweep of 9602 values, together
    // with huge arguments up to 1e300.
    for (double x : {1e-30, 1e-9, 0.4374999, 0.4375, 0.6875, 1.1875, 2.4375, 1e10, 1e20, 1e300}) {
        values.push_back(x);
        values.push_back(-x);
    }
    for (double x : values) {
        EXPECT_LE(ulpDistance(simAtan(x), std::atan(x)), 2u) << "atan " << x;
    }
    // All 81 pairs of these nine coordinates cover the four quadrants and ratios from 1e-12 over
    // 1e8 to the reverse.
    const std::vector<double> coordinates = {-7.5, -1.0, -0.3, -1e-12, 1e-12, 0.25, 1.0, 3.0, 1e8};
    for (double y : coordinates) {
        for (double x : coordinates) {
            EXPECT_LE(ulpDistance(simAtan2(y, x), std::atan2(y, x)), 2u) << "atan2 " << y << ", " << x;
        }
    }
    // The edge cases of atan2: signed zeros pick the half plane, infinities the octant.
    struct Edge { double y, x; };
    for (Edge e : std::vector<Edge>{{0.0, 0.0}, {-0.0, 0.0}, {0.0, -0.0}, {-0.0, -0.0}, {0.0, -2.0}, {-0.0, -2.0},
                                    {3.0, 0.0}, {-3.0, -0.0}, {kInf, kInf}, {-kInf, kInf}, {kInf, -kInf},
                                    {1.0, kInf}, {-1.0, kInf}, {1.0, -kInf}, {-1.0, -kInf}, {kInf, 5.0}}) {
        const double got = simAtan2(e.y, e.x);
        const double want = std::atan2(e.y, e.x);
        EXPECT_EQ(got, want) << "atan2 " << e.y << ", " << e.x;
        // EXPECT_EQ treats 0 and -0 as equal, so the sign bit is compared separately to catch a
        // result on the wrong side of the half plane.
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << "atan2 " << e.y << ", " << e.x;
    }
    EXPECT_TRUE(std::isnan(simAtan2(kNaN, 1.0)));
    // The 402 points include both ends of [-1, 1]. The tolerance is 4e-16 relative to the result,
    // but never below 4e-16 absolute.
    for (double x : sweep(-1.0, 1.0, 401)) {
        EXPECT_NEAR(simAsin(x), std::asin(x), 4e-16 * std::max(1.0, std::fabs(std::asin(x)))) << "asin " << x;
        EXPECT_NEAR(simAcos(x), std::acos(x), 4e-16 * std::max(1.0, std::acos(x))) << "acos " << x;
    }
    EXPECT_TRUE(std::isnan(simAsin(1.0000001)));
    EXPECT_TRUE(std::isnan(simAcos(-2.0)));
}

TEST(SimMath, ExponentialAndLogarithmAgreeWithTheLibraryToOneUlp) {
    std::vector<double> arguments = sweep(-740.0, 709.0, 14491);
    for (double x : {0.0, -0.0, 1e-300, 1e-12, -1e-12, 0.34657359, 0.5, 1.0, 2.0, 709.78, -708.0}) {
        arguments.push_back(x);
    }
    for (double x : arguments) {
        const double want = std::exp(x);
        // numeric_limits<double>::min() is the smallest positive normal double (about 2.2e-308),
        // not the lowest value, so this branch holds every normal result.
        if (want >= std::numeric_limits<double>::min()) {
            EXPECT_LE(ulpDistance(simExp(x), want), 1u) << "exp " << x;
        } else {
            // Subnormal results keep fewer bits: compare absolutely.
            EXPECT_NEAR(simExp(x), want, 1e-323) << "exp " << x;
        }
    }
    // 710 lies past the overflow point (log of the largest double is about 709.78), and -746 lies
    // below the log of the smallest subnormal, so the results saturate to infinity and zero.
    EXPECT_EQ(simExp(710.0), kInf);
    EXPECT_EQ(simExp(-746.0), 0.0);
    EXPECT_EQ(simExp(-kInf), 0.0);
    EXPECT_TRUE(std::isnan(simExp(kNaN)));

    std::vector<double> positives;
    // Powers of ten from 1e-320, a subnormal, up to 1e300, with the exponent stepped by 0.37.
    for (double e = -320.0; e <= 300.0; e += 0.37) {
        positives.push_back(std::pow(10.0, e));
    }
    for (double x : sweep(0.5, 2.5, 2001)) {
        positives.push_back(x);
    }
    positives.push_back(4.9406564584124654e-324);  // the smallest subnormal
    positives.push_back(std::numeric_limits<double>::max());
    for (double x : positives) {
        EXPECT_LE(ulpDistance(simLog(x), std::log(x)), 1u) << "log " << x;
    }
    EXPECT_EQ(simLog(1.0), 0.0);
    EXPECT_EQ(simLog(0.0), -kInf);
    EXPECT_EQ(simLog(kInf), kInf);
    EXPECT_TRUE(std::isnan(simLog(-1.0)));
}

TEST(SimMath, PowerAgreesWithTheLibraryWithinTheErrorOfItsExponent) {
    const std::vector<double> bases = {1e-8, 0.001, 0.3, 0.9999, 1.5, 2.0, 9.81, 250.0, 1e6};
    const std::vector<double> exponents = {-3.0, -1.7, -0.5, 0.1, 0.5, 1.0, 1.5, 2.0, 3.3, 10.0};
    for (double x : bases) {
        for (double y : exponents) {
            const double want = std::pow(x, y);
            // Rounding y log(x) costs about |y log x| ulps of the result.
            const double ulps = 2.0 + std::fabs(y * std::log(x));
            // Every base is positive, so `want` is positive and the bound is relative. For x =
            // 1e-8 and y = 10, |10 · ln 1e-8| is about 184, which allows about 186 epsilons.
            EXPECT_LE(std::fabs(simPow(x, y) - want), ulps * std::numeric_limits<double>::epsilon() * want)
                << "pow " << x << ", " << y;
        }
    }
    // The conventions of pow for special bases and exponents match the library's.
    struct Case { double x, y; };
    // NaN results need only be NaN, since their bits may differ, and infinities must match
    // exactly. Finite results must be close and share the sign, which tells pow(-0, 3) = -0 from
    // pow(-0, 2) = +0.
    for (Case c : std::vector<Case>{{2.0, 0.0}, {kNaN, 0.0}, {1.0, kNaN}, {-2.0, 3.0}, {-2.0, 2.0}, {-2.0, 0.5},
                                    {0.0, 3.0}, {-0.0, 3.0}, {-0.0, 2.0}, {0.0, -1.0}, {-0.0, -1.0}, {-0.0, -2.0},
                                    {kInf, 2.0}, {kInf, -2.0}, {-kInf, 3.0}, {-kInf, -3.0}, {-kInf, 2.0},
                                    {0.5, kInf}, {2.0, kInf}, {0.5, -kInf}, {-1.0, kInf}, {2.0, kNaN}}) {
        const double got = simPow(c.x, c.y);
        const double want = std::pow(c.x, c.y);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << "pow " << c.x << ", " << c.y;
        } else if (std::isinf(want)) {
            EXPECT_EQ(got, want) << "pow " << c.x << ", " << c.y;
        } else {
            EXPECT_NEAR(got, want, 1e-15 * std::fabs(want)) << "pow " << c.x << ", " << c.y;
            EXPECT_EQ(std::signbit(got), std::signbit(want)) << "pow " << c.x << ", " << c.y;
        }
    }
}

// Exact equality, even for the subnormal 1e-310, because sqrt is correctly rounded on every
// IEEE-754 target.
TEST(SimMath, SquareRootIsTheCorrectlyRoundedOne) {
    for (double x : {0.0, 1e-310, 0.5, 2.0, 3.0, 1e300}) {
        EXPECT_EQ(simSqrt(x), std::sqrt(x));
    }
    EXPECT_TRUE(std::isnan(simSqrt(-1.0)));
}

}  // namespace
}  // namespace velk
