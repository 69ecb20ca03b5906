#include "engine/base/sim_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// A fused multiply-add rounds once where the written expression rounds twice:
// a compiler that contracts on one target and not on the other gives different
// bits, so every expression here rounds exactly as written.
#pragma clang fp contract(off)

namespace velk {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ln 2 in two parts: the high part has trailing zero bits, so k * kLn2High is
// exact for every exponent k a double has.
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;

constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kPiLow = 1.22464679914735317720e-16;
constexpr double kHalfPi = 1.57079632679489655800e+00;
constexpr double kQuarterPi = 7.85398163397448278999e-01;

int exponentOf(double x) {
    return static_cast<int>((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff) - 1023;
}

// 2^n for a normal exponent n, built from its bits (no library scaling, whose
// rounding in the subnormal range differs between libraries).
double powerOfTwo(int n) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52);
}

// value * 2^n in steps that each stay within the normal exponents.
double scaleByPowerOfTwo(double value, int n) {
    while (n > 1023) {
        value *= powerOfTwo(1023);
        n -= 1023;
    }
    while (n < -1022) {
        value *= powerOfTwo(-1022);
        n += 1022;
    }
    return value * powerOfTwo(n);
}

double roundToNearest(double x) { return std::floor(x + 0.5); }

// --- sine and cosine ----------------------------------------------------------

// Polynomials for sine and cosine on [-pi/4, pi/4] (minimax fits).
constexpr double kSin1 = -1.66666666666666324348e-01;
constexpr double kSin2 = 8.33333333332248946124e-03;
constexpr double kSin3 = -1.98412698298579493134e-04;
constexpr double kSin4 = 2.75573137070700676789e-06;
constexpr double kSin5 = -2.50507602534068634195e-08;
constexpr double kSin6 = 1.58969099521155010221e-10;

constexpr double kCos1 = 4.16666666666666019037e-02;
constexpr double kCos2 = -1.38888888888741095749e-03;
constexpr double kCos3 = 2.48015872894767294178e-05;
constexpr double kCos4 = -2.75573143513906633035e-07;
constexpr double kCos5 = 2.08757232129817482790e-09;
constexpr double kCos6 = -1.13596475577881948265e-11;

double sinKernel(double x) {
    if (std::fabs(x) < 7.450580596923828125e-9) {  // 2^-27: sin(x) rounds to x, and keeps the sign of a zero
        return x;
    }
    const double z = x * x;
    const double v = z * x;
    const double r = kSin2 + z * (kSin3 + z * (kSin4 + z * (kSin5 + z * kSin6)));
    return x + v * (kSin1 + z * r);
}

double cosKernel(double x) {
    const double z = x * x;
    const double r = z * (kCos1 + z * (kCos2 + z * (kCos3 + z * (kCos4 + z * (kCos5 + z * kCos6)))));
    const double halfZ = 0.5 * z;
    const double w = 1.0 - halfZ;
    // 1 - z/2 rounds; the lost part is added back with the polynomial's tail.
    return w + (((1.0 - w) - halfZ) + z * r);
}

// pi/2 in three parts of 33 bits each, and the remainder after each part, so
// that n * part is exact for the multiples of pi/2 an angle of about a
// million radians has.
constexpr double kInvHalfPi = 6.36619772367581382433e-01;
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi1Tail = 6.07710050650619224932e-11;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi2Tail = 2.02226624879595063154e-21;

// Reduces x to r in about [-pi/4, pi/4] with x = r + quadrant * pi/2.
double reduceByHalfPi(double x, int& quadrant) {
    if (std::fabs(x) <= kQuarterPi) {
        quadrant = 0;
        return x;
    }
    const double n = roundToNearest(x * kInvHalfPi);
    double r = x - n * kHalfPi1;
    double w = n * kHalfPi1Tail;
    double y = r - w;
    // Near a multiple of pi/2 the first subtraction cancels most bits: take
    // the next part of pi/2 into account.
    if (exponentOf(x) - exponentOf(y) > 16) {
        const double t = r;
        w = n * kHalfPi2;
        r = t - w;
        w = n * kHalfPi2Tail - ((t - r) - w);
        y = r - w;
    }
    quadrant = static_cast<int>(std::fmod(n, 4.0));
    if (quadrant < 0) {
        quadrant += 4;
    }
    return y;
}

// --- arc tangent --------------------------------------------------------------

constexpr double kAtanHigh[] = {
    4.63647609000806093515e-01,  // atan(0.5)
    7.85398163397448278999e-01,  // atan(1)
    9.82793723247329054082e-01,  // atan(1.5)
    1.57079632679489655800e+00,  // atan(inf)
};
constexpr double kAtanLow[] = {
    2.26987774529616870924e-17,
    3.06161699786838301793e-17,
    1.39033110312309984516e-17,
    6.12323399573676603587e-17,
};
constexpr double kAtanPoly[] = {
    3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
    -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
    6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
    -3.65315727442169155270e-02, 1.62858201153657823623e-02,
};

// --- exponential and logarithm ------------------------------------------------

constexpr double kExp1 = 1.66666666666666019037e-01;
constexpr double kExp2 = -2.77777777770155933842e-03;
constexpr double kExp3 = 6.61375632143793436117e-05;
constexpr double kExp4 = -1.65339022054652515390e-06;
constexpr double kExp5 = 4.13813679705723846039e-08;
constexpr double kExpOverflow = 7.09782712893383973096e+02;
constexpr double kExpUnderflow = -7.45133219101941108420e+02;

constexpr double kLog1 = 6.666666666666735130e-01;
constexpr double kLog2 = 3.999999999940941908e-01;
constexpr double kLog3 = 2.857142874366239149e-01;
constexpr double kLog4 = 2.222219843214978396e-01;
constexpr double kLog5 = 1.818357216161805012e-01;
constexpr double kLog6 = 1.531383769920937332e-01;
constexpr double kLog7 = 1.479819860511658591e-01;
constexpr double kSqrt2 = 1.41421356237309504880e+00;

bool isOddInteger(double y) {
    // Every double of 2^53 and above is even.
    return std::fabs(y) < 9007199254740992.0 && std::floor(y) == y && std::fmod(y, 2.0) != 0.0;
}

}  // namespace

double simSqrt(double x) { return std::sqrt(x); }

void simSinCos(double x, double& sine, double& cosine) {
    if (!std::isfinite(x)) {
        sine = cosine = kNaN;
        return;
    }
    int quadrant = 0;
    const double r = reduceByHalfPi(x, quadrant);
    const double s = sinKernel(r);
    const double c = cosKernel(r);
    switch (quadrant) {
    case 0: sine = s; cosine = c; break;
    case 1: sine = c; cosine = -s; break;
    case 2: sine = -s; cosine = -c; break;
    default: sine = -c; cosine = s; break;
    }
}

double simSin(double x) {
    double sine = 0;
    double cosine = 0;
    simSinCos(x, sine, cosine);
    return sine;
}

double simCos(double x) {
    double sine = 0;
    double cosine = 0;
    simSinCos(x, sine, cosine);
    return cosine;
}

double simTan(double x) {
    double sine = 0;
    double cosine = 0;
    simSinCos(x, sine, cosine);
    return sine / cosine;
}

double simAtan(double x) {
    if (std::isnan(x)) {
        return x;
    }
    const bool negative = std::signbit(x);
    double a = std::fabs(x);
    if (a >= 7.3786976294838206464e+19) {  // 2^66: atan is pi/2 to the last bit
        const double z = kAtanHigh[3] + kAtanLow[3];
        return negative ? -z : z;
    }
    int segment = -1;
    if (a < 0.4375) {
        if (a < 7.450580596923828125e-9) {  // 2^-27: atan(x) rounds to x
            return x;
        }
        a = x;
    } else if (a < 1.1875) {
        if (a < 0.6875) {
            segment = 0;
            a = (2.0 * a - 1.0) / (2.0 + a);
        } else {
            segment = 1;
            a = (a - 1.0) / (a + 1.0);
        }
    } else if (a < 2.4375) {
        segment = 2;
        a = (a - 1.5) / (1.0 + 1.5 * a);
    } else {
        segment = 3;
        a = -1.0 / a;
    }
    const double* p = kAtanPoly;
    const double z = a * a;
    const double w = z * z;
    const double s1 = z * (p[0] + w * (p[2] + w * (p[4] + w * (p[6] + w * (p[8] + w * p[10])))));
    const double s2 = w * (p[1] + w * (p[3] + w * (p[5] + w * (p[7] + w * p[9]))));
    if (segment < 0) {
        return a - a * (s1 + s2);
    }
    const double result = kAtanHigh[segment] - ((a * (s1 + s2) - kAtanLow[segment]) - a);
    return negative ? -result : result;
}

double simAtan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) {
        return kNaN;
    }
    if (y == 0.0) {
        if (x > 0.0 || (x == 0.0 && !std::signbit(x))) {
            return y;
        }
        return std::copysign(kPi, y);
    }
    if (x == 0.0) {
        return std::copysign(kHalfPi, y);
    }
    if (std::isinf(x)) {
        if (std::isinf(y)) {
            return std::copysign(x > 0 ? kQuarterPi : 3.0 * kQuarterPi, y);
        }
        return x > 0 ? std::copysign(0.0, y) : std::copysign(kPi, y);
    }
    if (std::isinf(y)) {
        return std::copysign(kHalfPi, y);
    }
    const double z = simAtan(std::fabs(y / x));
    if (x > 0.0) {
        return std::copysign(z, y);
    }
    return std::copysign(kPi - (z - kPiLow), y);
}

double simAsin(double x) {
    if (!(std::fabs(x) <= 1.0)) {
        return kNaN;
    }
    return simAtan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}

double simAcos(double x) {
    if (!(std::fabs(x) <= 1.0)) {
        return kNaN;
    }
    return simAtan2(std::sqrt((1.0 - x) * (1.0 + x)), x);
}

double simExp(double x) {
    if (std::isnan(x)) {
        return x;
    }
    if (x > kExpOverflow) {
        return kInfinity;
    }
    if (x < kExpUnderflow) {
        return 0.0;
    }
    if (std::fabs(x) < 3.7252902984e-09) {  // 2^-28: exp(x) rounds to 1 + x
        return 1.0 + x;
    }
    // 1. x = k ln2 + r with |r| <= ln2 / 2; k ln2 in two parts keeps r exact.
    const double k = roundToNearest(x * kInvLn2);
    const double high = x - k * kLn2High;
    const double low = k * kLn2Low;
    const double r = high - low;
    // 2. exp(r) from a rational form of a minimax polynomial in r^2.
    const double t = r * r;
    const double c = r - t * (kExp1 + t * (kExp2 + t * (kExp3 + t * (kExp4 + t * kExp5))));
    const double y = 1.0 - ((low - (r * c) / (2.0 - c)) - high);
    // 3. exp(x) = 2^k exp(r).
    return scaleByPowerOfTwo(y, static_cast<int>(k));
}

double simLog(double x) {
    if (std::isnan(x) || x < 0.0) {
        return kNaN;
    }
    if (x == 0.0) {
        return -kInfinity;
    }
    if (std::isinf(x)) {
        return x;
    }
    int k = 0;
    if (x < std::numeric_limits<double>::min()) {  // subnormal: make it normal first
        x *= powerOfTwo(54);
        k -= 54;
    }
    // 1. x = 2^k m with m in [sqrt(2)/2, sqrt(2)).
    k += exponentOf(x);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    if (m > kSqrt2) {
        m *= 0.5;
        ++k;
    }
    // 2. log(m) = log(1 + f) = 2 atanh(s), s = f / (2 + f), from a minimax polynomial.
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (kLog2 + w * (kLog4 + w * kLog6));
    const double t2 = z * (kLog1 + w * (kLog3 + w * (kLog5 + w * kLog7)));
    const double r = t2 + t1;
    const double halfFSquared = 0.5 * f * f;
    const double dk = static_cast<double>(k);
    // 3. log(x) = k ln2 + log(m), the small parts summed first.
    return dk * kLn2High - ((halfFSquared - (s * (halfFSquared + r) + dk * kLn2Low)) - f);
}

double simPow(double x, double y) {
    if (y == 0.0 || x == 1.0) {
        return 1.0;
    }
    if (std::isnan(x) || std::isnan(y)) {
        return kNaN;
    }
    const bool oddPower = isOddInteger(y);
    if (std::isinf(y)) {
        const double a = std::fabs(x);
        if (a == 1.0) {
            return 1.0;
        }
        return (a > 1.0) == (y > 0.0) ? kInfinity : 0.0;
    }
    if (x == 0.0 || std::isinf(x)) {
        // Zero and infinity to a power stay zero or infinity; an odd power keeps the sign.
        const bool large = (x == 0.0) == (y < 0.0);
        const double magnitude = large ? kInfinity : 0.0;
        return oddPower && std::signbit(x) ? -magnitude : magnitude;
    }
    if (x < 0.0) {
        if (std::floor(y) != y) {
            return kNaN;
        }
        const double magnitude = simExp(y * simLog(-x));
        return oddPower ? -magnitude : magnitude;
    }
    return simExp(y * simLog(x));
}

}  // namespace velk
