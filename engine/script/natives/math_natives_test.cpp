/*
 * Checks the java.lang.Math natives through a NativeHarness: SetUp registers them, each test calls
 * them by class and method name, and the checks compare the described result text, the number, or
 * the fields of the returned object. The random-number tests run the natives and an independent
 * ReferenceRandom side by side from the same seed, so every native call must consume the same
 * draws in the same order as its reference. seed() sets the native generator through setrandseed
 * before a sequence starts, and RandomFollowsTheGamesGenerator expects a fresh fixture to draw
 * from seed 1.
 */
#include "engine/script/natives/math_natives.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "engine/script/natives/native_test_harness.h"

namespace velk::script {
namespace {

using testing::describe;
using testing::NativeHarness;

constexpr std::string_view kMath = "java.lang.Math";

JavaValue i(std::int32_t value) { return JavaValue::integer(value); }
JavaValue f(float value) { return JavaValue::floating(value); }

// Labels the array cell with the given type name ("int[]", "float[]"), because the registry
// matches an overload by the type name of each argument value.
JavaValue arrayOf(std::string_view type, std::vector<JavaValue> items) {
    auto* array = new java::JavaArray;
    array->items = std::move(items);
    return JavaValue::cell(java::intern(type), java::PayloadKind::Array, array);
}

// The generator as the game defines it, written out independently of the
// natives: seed = seed * 214013 + 2531011 (mod 2^32), bits 16 to 30, 32767
// taken as 32766, times the float nearest 1/32767.
struct ReferenceRandom {
    std::uint32_t seed = 1;
    float next() {
        // Widening to 64 bits keeps the product exact before the % reduces it to 32 bits; from
        // seed 1 this gives 1 * 214013 + 2531011 = 2745024.
        seed = static_cast<std::uint32_t>((std::uint64_t(seed) * 214013 + 2531011) % 4294967296ull);
        // 2745024 / 65536 is 41 (41 * 65536 = 2686976, remainder 58048), and % 32768 drops bit 31,
        // so the first draw is 41 times the reciprocal.
        std::uint32_t k = (seed / 65536) % 32768;
        // Without this clamp, 32767 times the float reciprocal could reach 1.0;
        // RandomNeverReachesOne checks that the native clamps the same way.
        if (k == 32767) k = 32766;
        // The product is taken in double with the float reciprocal and then rounded to float, so
        // results compare with the native's bit for bit under ASSERT_EQ.
        return static_cast<float>(double(k) * double(1.0f / 32767.0f));
    }
    float siRandom() {
        // One draw picks the sign and a second gives the magnitude, so each siRandom consumes two
        // draws.
        if (next() > 0.5) return -next();
        return next();
    }
    float chaos() {
        // scale is e^2 times the game's PI, about 23.2, and next() stays below 1, so n, the number
        // of shuffled draws, runs from 0 to 23.
        const float e2 = static_cast<float>(std::exp(2.0));
        const float scale = static_cast<float>(double(e2) * double(kGamePi));
        const int n = int(std::trunc(double(next()) * double(scale)));
        // With n of zero only the first draw is consumed and the result is exactly 0.
        if (n <= 0) return 0;
        std::vector<float> draws;
        for (int k = 0; k < n; ++k) draws.push_back(next());
        // Indices a and b stay below n because next() is below 1; a nonzero n consumes 1 + n + 2n
        // + 1 draws in all.
        for (int k = 0; k < n; ++k) {
            const int a = int(std::trunc(double(next()) * n));
            const int b = int(std::trunc(double(next()) * n));
            std::swap(draws[a], draws[b]);
        }
        return draws[int(std::trunc(double(next()) * n))];
    }
};

class MathNatives : public ::testing::Test {
protected:
    // ASSERT here stops the test if registration fails, for instance on a native key registered
    // twice.
    void SetUp() override { ASSERT_TRUE(registerMathNatives(h.natives, h.environment)); }
    Result<JavaValue> math(std::string_view method, std::vector<JavaValue> arguments = {}) {
        return h.call(kMath, method, std::move(arguments));
    }
    // Returns NaN when the call fails, so the equality assertion that follows fails as well
    // instead of passing on a default value.
    float draw(std::string_view method) {
        Result<JavaValue> value = math(method);
        EXPECT_TRUE(value && value->type() == java::builtins().floatType) << describe(value);
        return value ? static_cast<float>(value->number()) : NAN;
    }
    void seed(std::int32_t value) { ASSERT_TRUE(math("setrandseed", {i(value)})); }

    NativeHarness h;
};

TEST_F(MathNatives, ConstantsAreTheGamesFloats) {
    const JavaValue* pi = h.natives.getField(java::intern(kMath), java::intern("PI"));
    const JavaValue* tau = h.natives.getField(java::intern(kMath), java::intern("TAU"));
    ASSERT_TRUE(pi && tau);
    EXPECT_EQ(describe(*pi), "float 3.141592264175415");
    EXPECT_EQ(describe(*tau), "float 6.283185005187988");
    EXPECT_NE(pi->number(), static_cast<double>(static_cast<float>(std::numbers::pi)));
}

TEST_F(MathNatives, Rounding) {
    struct Case {
        JavaValue argument;
        const char* expected;
    };
    const Case cases[] = {
        {f(2.4454f), "int 2"},  {f(2.4455f), "int 3"}, {f(-1.7f), "int -1"}, {f(-0.2f), "int 0"},
        {f(0.5f), "int 1"},     {f(0.44f), "int 0"},   {f(7.0f), "int 7"},   {i(-5), "int -5"},
        {i(2147483647), "int 2147483647"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(math("round", {c.argument})), c.expected) << c.argument.number();
}

TEST_F(MathNatives, Arithmetic) {
    struct Case {
        const char* method;
        std::vector<JavaValue> arguments;
        std::string expected;
    };
    // Expected floats are computed in double, rounded to float and formatted the way describe
    // prints them.
    const auto asFloat = [](double value) { return "float " + java::formatNumber(static_cast<float>(value)); };
    // The wrapping cases show 32-bit int arithmetic: 65536 squared is 2^32, which wraps to 0; abs
    // of INT_MIN stays INT_MIN; and INT_MAX + 1 in total wraps to INT_MIN. avg of an empty float
    // array is NaN, while a null array is an error naming its type.
    const Case cases[] = {
        {"abs", {i(-3)}, "int 3"},
        {"abs", {i(-2147483647 - 1)}, "int -2147483648"},
        {"abs", {f(-2.5f)}, "float 2.5"},
        {"sqr", {i(-3)}, "int 9"},
        {"sqr", {i(65536)}, "int 0"},
        {"sqr", {f(1.5f)}, "float 2.25"},
        {"sqrt", {i(16)}, "float 4"},
        {"sqrt", {f(2.0f)}, asFloat(std::sqrt(2.0))},
        // An int angle is in degrees, with the game's PI; a float one in radians.
        {"sin", {i(90)}, asFloat(std::sin(90.0 * kGamePi / 180))},
        {"sin", {f(90.0f)}, asFloat(std::sin(90.0))},
        {"cos", {i(60)}, asFloat(std::cos(60.0 * kGamePi / 180))},
        {"cos", {f(1.0f)}, asFloat(std::cos(1.0))},
        {"deg2rad", {i(180)}, asFloat(kGamePi)},
        {"deg2rad", {f(90.0f)}, asFloat(90.0 * kGamePi / 180)},
        {"rad2deg", {f(kGamePi)}, "float 180"},
        {"rad2deg", {i(1)}, asFloat(180 / double(kGamePi))},
        {"pow", {i(2), i(10)}, "float 1024"},
        {"pow", {i(4), f(0.5f)}, "float 2"},
        {"pow", {f(2.5f), i(2)}, "float 6.25"},
        {"pow", {f(2.0f), f(0.5f)}, asFloat(std::sqrt(2.0))},
        {"section", {i(1), i(3), i(2)}, "int 1"},
        {"section", {i(1), i(3), i(3)}, "int 1"},
        {"section", {i(1), i(3), f(3.5f)}, "int 0"},
        {"section", {f(1.5f), i(3), f(1.5f)}, "int 1"},
        {"section", {f(1.5f), f(3.0f), i(1)}, "int 0"},
        {"section", {i(3), f(1.0f), i(2)}, "int 0"},
        {"total", {arrayOf("float[]", {f(1.5f), f(2.25f)})}, "float 3.75"},
        {"total", {arrayOf("int[]", {i(1), i(2), i(4)})}, "int 7"},
        {"total", {arrayOf("int[]", {i(2147483647), i(1)})}, "int -2147483648"},
        {"avg", {arrayOf("int[]", {i(1), i(2), i(4)})}, asFloat(7.0 / 3)},
        {"avg", {arrayOf("float[]", {f(1.0f), f(2.0f)})}, "float 1.5"},
        {"avg", {arrayOf("float[]", {})}, "float NaN"},
        {"total", {JavaValue::null(java::intern("float[]"))}, "error: Math array argument unavailable: float[]"},
        {"avg", {JavaValue::null(java::intern("int[]"))}, "error: Math array argument unavailable: int[]"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(math(c.method, c.arguments)), c.expected) << c.method;
    // sin of 90 degrees is 1 within float precision.
    EXPECT_NEAR(math("sin", {i(90)})->number(), 1.0, 1e-6);
}

TEST_F(MathNatives, RemainderDivision) {
    struct Case {
        std::int32_t a, b;
        const char* expected;  // "i f" or "null"
    };
    // The quotient and remainder are reported as magnitudes: 7 and 2, -7 and 2, and 7 and -2 all
    // give 3 and 1, while a zero divisor gives a null value rather than an error.
    const Case cases[] = {
        {7, 2, "3 1"}, {-7, 2, "3 1"}, {7, -2, "3 1"}, {6, 3, "2 0"}, {2, 5, "0 2"}, {7, 0, "null"},
    };
    for (const Case& c : cases) {
        const Result<JavaValue> result = math("remDiv", {i(c.a), i(c.b)});
        ASSERT_TRUE(result) << result.error().message();
        if (result->isNull()) {
            EXPECT_STREQ(c.expected, "null");
            continue;
        }
        // The result is a java.lang.Number object that carries the quotient in its int field i and
        // the remainder in its float field f.
        java::JavaObject* number = result->object();
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->className->text, "java.lang.Number");
        const JavaValue* whole = number->find(java::intern("i"));
        const JavaValue* rest = number->find(java::intern("f"));
        ASSERT_TRUE(whole && rest);
        EXPECT_EQ(whole->type(), java::builtins().intType);
        EXPECT_EQ(rest->type(), java::builtins().floatType);
        EXPECT_EQ(java::concatText(*whole) + " " + java::concatText(*rest), c.expected) << c.a << " " << c.b;
    }
}

TEST_F(MathNatives, RandomFollowsTheGamesGenerator) {
    // From seed 1 the seed becomes 2745024, whose bits 16 to 30 are 41.
    EXPECT_EQ(draw("random"), static_cast<float>(41 * double(1.0f / 32767.0f)));
    ReferenceRandom reference;
    // Skips the draw already checked above, so both generators stand at the same seed.
    reference.next();
    for (int k = 0; k < 2000; ++k) ASSERT_EQ(draw("random"), reference.next()) << k;

    // A negative seed is taken as unsigned.
    seed(-123456);
    // The cast yields 2^32 - 123456, the unsigned seed the native must use.
    reference.seed = static_cast<std::uint32_t>(-123456);
    for (int k = 0; k < 50; ++k) ASSERT_EQ(draw("random"), reference.next()) << k;
    seed(7);
    reference.seed = 7;
    for (int k = 0; k < 200; ++k) ASSERT_EQ(draw("siRandom"), reference.siRandom()) << k;
}

TEST_F(MathNatives, RandomNeverReachesOne) {
    // The seed before a step whose result has all 15 bits set: solve
    // s * 214013 + 2531011 = 0x7FFF0000 (mod 2^32) with the multiplier's inverse.
    std::uint32_t inverse = 1;
    // Because 214013 is odd, the start value 1 is correct modulo 2, and five steps take it from 1
    // to 32 correct bits.
    for (int k = 0; k < 5; ++k) inverse *= 2 - 214013u * inverse;  // Newton's step doubles the correct bits
    // Inverts one step: subtract the increment, then multiply by the inverse, with unsigned wrap
    // doing the reduction mod 2^32.
    const std::uint32_t before = (0x7FFF0000u - 2531011u) * inverse;
    seed(static_cast<std::int32_t>(before));
    // The 15 bits form 32767, which the clamp turns into 32766.
    EXPECT_EQ(draw("random"), static_cast<float>(32766 * double(1.0f / 32767.0f)));
}

TEST_F(MathNatives, ChaosStaysInRangeAndFollowsItsDraws) {
    ReferenceRandom reference;
    bool sawZero = false;
    // Seeds 0 to 299 cover both the n = 0 path and longer shuffles; sawZero requires that at least
    // one of them yields 0.
    for (std::int32_t s = 0; s < 300; ++s) {
        seed(s);
        reference.seed = static_cast<std::uint32_t>(s);
        const float value = draw("chaos");
        ASSERT_EQ(value, reference.chaos()) << s;
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
        sawZero |= value == 0;
        // Both consumed the same draws.
        ASSERT_EQ(draw("random"), reference.next()) << s;
    }
    EXPECT_TRUE(sawZero);
}

// The test reads the millisecond wall clock before and after randomize, then accepts any
// millisecond in that window whose first two draws match the native's.
TEST_F(MathNatives, RandomizeSeedsFromTheClock) {
    auto ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto before = ms();
    ASSERT_TRUE(math("randomize"));
    const auto after = ms();
    const float first = draw("random");
    const float second = draw("random");
    bool matched = false;
    for (auto t = before; t <= after && !matched; ++t) {
        // The count is truncated to 32 bits, so a match requires the native's seed to equal the
        // low 32 bits of one of those millisecond values.
        ReferenceRandom reference{static_cast<std::uint32_t>(t)};
        matched = reference.next() == first && reference.next() == second;
    }
    EXPECT_TRUE(matched);
}

}  // namespace
}  // namespace velk::script
