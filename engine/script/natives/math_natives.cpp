/*
 * Registers java.lang.Math: the PI and TAU fields, numeric functions over int and float arguments,
 * array totals and averages, a quotient-and-remainder object, and a seeded pseudo-random
 * generator. Each overload is registered on its own through the add lambda, and a duplicate or
 * failed registration stops the rest. Arguments are read as doubles by numberArgument, and results
 * are narrowed by floatResult or intResult. Every random native shares one RandomState held by its
 * closure, so setrandseed or randomize changes the sequence that random, siRandom and chaos all
 * see.
 */
#include "engine/script/natives/math_natives.h"

#include <chrono>
#include <cmath>
#include <format>
#include <memory>
#include <numbers>
#include <utility>

#include "engine/script/natives/native_support.h"

namespace velk::script {

namespace {

constexpr std::string_view kMath = "java.lang.Math";
// The part of a number above its whole part from which round() goes up.
constexpr double kRoundUpFrom = 0.44545453786849976;

// Narrows to float, so float results keep only float precision even though they are computed in
// double.
JavaValue floatResult(double value) { return JavaValue::floating(static_cast<float>(value)); }
JavaValue intResult(double value) { return JavaValue::integer(java::toInt32(value)); }

// The generator: seed = seed * 214013 + 2531011 (mod 2^32), 15 bits of the
// seed per draw.
struct RandomState {
    // Starting at 1 means that, until randomize or setrandseed is called, every run of a registry
    // draws the same sequence.
    std::uint32_t seed = 1;

    // Takes bits 16 to 30 of the new seed and scales them by 1/32767. From seed 1 the seed becomes
    // 2745024, and 2745024 >> 16 is 41, so the first draw is about 0.00125. Clamping 32767 keeps
    // the result below 1.
    float next() {
        seed = seed * 214013u + 2531011u;
        std::uint32_t k = (seed >> 16) & 0x7FFF;
        if (k == 32767) k = 32766;  // never 1
        return static_cast<float>(k * static_cast<double>(1.0f / 32767.0f));
    }

    // A number of 0 to 23 draws, shuffled by as many swaps, one picked.
    float chaos() {
        static const float kScale =
            static_cast<float>(static_cast<double>(static_cast<float>(std::numbers::e * std::numbers::e)) * kGamePi);
        const int count = static_cast<int>(std::trunc(next() * static_cast<double>(kScale)));
        // A small first draw gives no count, and the result is 0 after only one draw from the
        // shared seed.
        if (count <= 0) return 0;
        std::vector<float> draws(count);
        for (float& draw : draws) draw = next();
        // next() stays below 1, so pick() is always below count and in range. A full call advances
        // the seed 3*count+2 times.
        auto pick = [&] { return static_cast<std::size_t>(std::trunc(next() * static_cast<double>(count))); };
        for (int i = 0; i < count; ++i) {
            const std::size_t a = pick();
            const std::size_t b = pick();
            std::swap(draws[a], draws[b]);
        }
        return draws[pick()];
    }
};

// The items of an int[] or float[] argument, or the failure naming its type.
Result<const std::vector<JavaValue>*> arrayItems(const JavaValue& value) {
    // Anything that is not an array, a null included, fails with its type named in the message.
    if (const java::JavaArray* array = value.array()) return &array->items;
    return fail(std::format("Math array argument unavailable: {}", value.type()->text));
}

double sum(const std::vector<JavaValue>& items) {
    double total = 0;
    // int and float items both go through numberArgument, so either array sums the same way in
    // double.
    for (const JavaValue& item : items) total += numberArgument(item);
    return total;
}

}  // namespace

Result<void> registerMathNatives(NativeRegistry& natives, NativeEnvironment&) {
    using Unary = double (*)(double);
    auto add = [&](std::string_view method, std::vector<std::string_view> types, NativeFunction function) {
        return natives.registerNative(kMath, method, std::move(types), std::move(function));
    };
    // One float-valued function for both argument types.
    auto addFloat = [&](std::string_view method, Unary intForm, Unary floatForm) -> Result<void> {
        TRY(add(method, {"int"}, [intForm](NativeCall& call) {
            return HostResult::value(floatResult(intForm(numberArgument(call.arguments[0]))));
        }));
        return add(method, {"float"}, [floatForm](NativeCall& call) {
            return HostResult::value(floatResult(floatForm(numberArgument(call.arguments[0]))));
        });
    };

    // The fields use the same kGamePi and kGameTau as the trig and degree natives, so Math.PI
    // agrees with their conversions.
    TRY(natives.registerField(kMath, "PI", JavaValue::floating(kGamePi)));
    TRY(natives.registerField(kMath, "TAU", JavaValue::floating(kGameTau)));

    // abs and sqr keep the argument's type: the int overloads return int through intResult, and
    // the float overloads return float.
    TRY(add("abs", {"int"}, [](NativeCall& call) {
        return HostResult::value(intResult(std::fabs(numberArgument(call.arguments[0]))));
    }));
    TRY(add("abs", {"float"}, [](NativeCall& call) {
        return HostResult::value(floatResult(std::fabs(numberArgument(call.arguments[0]))));
    }));
    TRY(add("sqr", {"int"}, [](NativeCall& call) {
        const double x = numberArgument(call.arguments[0]);
        return HostResult::value(intResult(x * x));
    }));
    TRY(add("sqr", {"float"}, [](NativeCall& call) {
        const double x = numberArgument(call.arguments[0]);
        return HostResult::value(floatResult(x * x));
    }));
    const Unary sqrt = [](double x) { return std::sqrt(x); };
    // std::sqrt of a negative argument gives NaN, which is then narrowed to float.
    TRY(addFloat("sqrt", sqrt, sqrt));
    // An int angle is in degrees, a float one in radians.
    TRY(addFloat(
        "sin", [](double x) { return std::sin(x * kGamePi / 180); }, [](double x) { return std::sin(x); }));
    TRY(addFloat(
        "cos", [](double x) { return std::cos(x * kGamePi / 180); }, [](double x) { return std::cos(x); }));
    const Unary deg2rad = [](double x) { return x * kGamePi / 180; };
    const Unary rad2deg = [](double x) { return x * 180 / kGamePi; };
    TRY(addFloat("deg2rad", deg2rad, deg2rad));
    TRY(addFloat("rad2deg", rad2deg, rad2deg));

    // Up from a fraction of kRoundUpFrom; a negative number's fraction is
    // negative, so it never rounds down.
    for (std::string_view type : {"int", "float"}) {
        // Traced: 2.5 has whole 2 and fraction 0.5, which is at or above the threshold, so it
        // gives 3; 2.4 gives 2. For -2.7 the whole is -2 and the fraction -0.7, so it gives -2. An
        // int argument has no fraction and comes back unchanged, and both overloads return int.
        TRY(add("round", {type}, [](NativeCall& call) {
            const double x = numberArgument(call.arguments[0]);
            const double whole = std::trunc(x);
            return HostResult::value(intResult(x - whole >= kRoundUpFrom ? whole + 1 : whole));
        }));
    }
    for (std::string_view a : {"int", "float"}) {
        for (std::string_view b : {"int", "float"}) {
            // Four overloads, one per pair of argument types, and each returns float; pow(2, 3)
            // gives 8.0.
            TRY(add("pow", {a, b}, [](NativeCall& call) {
                return HostResult::value(
                    floatResult(std::pow(numberArgument(call.arguments[0]), numberArgument(call.arguments[1]))));
            }));
            for (std::string_view c : {"int", "float"}) {
                // Eight overloads. The range is inclusive at both ends and the answer is int 1 or
                // 0: section(1, 5, 5) gives 1, and section(5, 1, 3) gives 0 because no value can
                // lie between a min above its max.
                TRY(add("section", {a, b, c}, [](NativeCall& call) {
                    const double min = numberArgument(call.arguments[0]);
                    const double max = numberArgument(call.arguments[1]);
                    const double value = numberArgument(call.arguments[2]);
                    return HostResult::value(JavaValue::integer(min <= value && value <= max ? 1 : 0));
                }));
            }
        }
    }
    // The result takes the array's element type: float[] gives a float, int[] gives an int.
    TRY(add("total", {"float[]"}, [](NativeCall& call) {
        auto items = arrayItems(call.arguments[0]);
        if (!items) return HostResult::error(std::move(items).error());
        return HostResult::value(floatResult(sum(**items)));
    }));
    TRY(add("total", {"int[]"}, [](NativeCall& call) {
        auto items = arrayItems(call.arguments[0]);
        if (!items) return HostResult::error(std::move(items).error());
        return HostResult::value(intResult(sum(**items)));
    }));
    for (std::string_view type : {"float[]", "int[]"}) {
        TRY(add("avg", {type}, [](NativeCall& call) {
            auto items = arrayItems(call.arguments[0]);
            if (!items) return HostResult::error(std::move(items).error());
            const std::vector<JavaValue>& list = **items;
            // An empty array gives NaN rather than a division by zero. Otherwise the result is
            // always float, so int {1, 2} gives 1.5.
            return HostResult::value(floatResult(list.empty() ? NAN : sum(list) / double(list.size())));
        }));
    }
    TRY(add("remDiv", {"int", "int"}, [](NativeCall& call) {
        // Both operands are made non-negative, so signs are dropped: remDiv(-7, 2) gives i = 3 and
        // f = 1.0.
        const double a = std::fabs(double(java::toInt32(numberArgument(call.arguments[0]))));
        const double b = std::fabs(double(java::toInt32(numberArgument(call.arguments[1]))));
        // A zero divisor returns a null typed java.lang.Number instead of an error, so callers
        // must check for null.
        if (b == 0) return HostResult::value(JavaValue::null(java::intern("java.lang.Number")));
        const double quotient = std::trunc(a / b);
        auto* number = new java::JavaObject(java::intern("java.lang.Number"));
        number->insert(java::intern("i"), intResult(quotient));
        number->insert(java::intern("f"), floatResult(a - quotient * b));
        return HostResult::value(JavaValue::object(number));
    }));

    auto random = std::make_shared<RandomState>();
    TRY(add("randomize", {}, [random](NativeCall&) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        // Milliseconds since the epoch, cut to their low 32 bits.
        random->seed = static_cast<std::uint32_t>(ms.count());
        return voidResult();
    }));
    TRY(add("setrandseed", {"int"}, [random](NativeCall& call) {
        // A negative int seed keeps its bit pattern as an unsigned seed.
        random->seed = static_cast<std::uint32_t>(java::toInt32(numberArgument(call.arguments[0])));
        return voidResult();
    }));
    TRY(add("random", {}, [random](NativeCall&) { return HostResult::value(JavaValue::floating(random->next())); }));
    TRY(add("siRandom", {}, [random](NativeCall&) {
        // Uses two draws: the first picks the sign (above 0.5 means negative) and the second gives
        // the size, so the result lies between -1 and 1.
        const float value = random->next() > 0.5f ? -random->next() : random->next();
        return HostResult::value(JavaValue::floating(value));
    }));
    TRY(add("chaos", {}, [random](NativeCall&) { return HostResult::value(JavaValue::floating(random->chaos())); }));
    return {};
}

}  // namespace velk::script
