/*
 * Checks that registerLanguageNatives fills a registry with the signatures the game's scripts
 * call, plus the Math.PI field. It also checks that the loading screen class stays absent and that
 * a second registration into the same registry fails. Only presence is tested here; what each
 * native computes is left to the groups' own tests.
 */
#include "engine/script/natives/language_natives.h"

#include <gtest/gtest.h>

#include "engine/script/natives/native_test_harness.h"

namespace velk::script {
namespace {

// Every signature the language classes answer that scripts of the game call.
TEST(LanguageNatives, RegistersTheLanguageClasses) {
    testing::NativeHarness h;
    // Every group must register cleanly, or the lookups below would report misses that have
    // another cause.
    ASSERT_TRUE(registerLanguageNatives(h.natives, h.environment));
    struct Signature {
        const char* className;
        const char* method;
        std::vector<const char*> types;
    };
    // Only one overload of some methods is listed, such as sqrt(int) and cos(float), so the other
    // type of each is not checked here.
    const Signature expected[] = {
        {"java.lang.System", "exit", {"String"}},
        {"java.lang.System", "exit", {}},
        {"java.lang.System", "currentTime", {}},
        {"java.lang.System", "simTime", {}},
        {"java.lang.System", "syncGameTime", {"float"}},
        {"java.lang.System", "setMeasure", {"float"}},
        {"java.lang.System", "getConfigOptions", {}},
        {"java.lang.System", "buildNumber", {}},
        {"java.lang.System", "memUsage", {}},
        {"java.lang.System", "timeWarp", {"float"}},
        {"java.lang.System", "setLdPriority", {"int"}},
        {"java.lang.System", "isLoadingReset", {}},
        {"java.lang.System", "isLoading", {}},
        {"java.lang.System", "gc", {}},
        {"java.lang.System", "runFinalization", {}},
        {"java.lang.System", "compileAll", {"String"}},
        {"java.lang.System", "log", {"String"}},
        {"java.lang.System", "openLib", {"String"}},
        {"java.lang.System", "arraycopy", {"Object", "int", "Object", "int", "int"}},
        {"java.lang.Debug", "writeFile", {"String", "String"}},
        {"java.lang.Debug", "giveWarning", {"String"}},
        {"java.lang.Debug", "errorEX", {"String"}},
        {"java.lang.Math", "randomize", {}},
        {"java.lang.Math", "setrandseed", {"int"}},
        {"java.lang.Math", "random", {}},
        {"java.lang.Math", "chaos", {}},
        {"java.lang.Math", "siRandom", {}},
        {"java.lang.Math", "abs", {"float"}},
        {"java.lang.Math", "sqrt", {"int"}},
        {"java.lang.Math", "sqr", {"float"}},
        {"java.lang.Math", "sin", {"int"}},
        {"java.lang.Math", "cos", {"float"}},
        {"java.lang.Math", "deg2rad", {"int"}},
        {"java.lang.Math", "rad2deg", {"float"}},
        {"java.lang.Math", "round", {"float"}},
        {"java.lang.Math", "pow", {"float", "int"}},
        {"java.lang.Math", "section", {"int", "float", "int"}},
        {"java.lang.Math", "total", {"int[]"}},
        {"java.lang.Math", "avg", {"float[]"}},
        {"java.lang.Math", "remDiv", {"int", "int"}},
        {"java.lang.String", "length", {}},
        {"java.lang.String", "append", {"int"}},
        {"java.lang.String", "token", {"int", "String"}},
        {"java.lang.String", "intValue", {}},
        {"java.lang.String", "floatValue", {}},
        {"java.lang.String", "getASCII", {}},
        {"java.lang.String", "finalize", {}},
        {"java.lang.Integer", "toHexString", {"int"}},
        {"java.lang.Integer", "toString", {"int"}},
        {"java.lang.Float", "toString", {"float", "String"}},
        {"java.lang.GarbageCollector", "<init>", {}},
        {"java.lang.GarbageCollector", "push", {"Object"}},
        {"java.util.resource.GroundRef", "setWater", {"Vector3", "Vector3", "float", "float"}},
        {"java.io.Input", "initControllers", {"Init", "String"}},
    };
    for (const Signature& signature : expected) {
        std::vector<Symbol> types;
        // Parameter types are interned the same way registration interns them, so has() matches
        // the exact overload, including names like int[].
        for (const char* type : signature.types) types.push_back(java::intern(type));
        EXPECT_TRUE(h.natives.has(java::intern(signature.className), java::intern(signature.method), types))
            << signature.className << "." << signature.method;
    }
    // PI comes from the math group, so this also shows that the fields were registered, not just
    // the methods.
    EXPECT_TRUE(h.natives.getField(java::intern("java.lang.Math"), java::intern("PI")));
    // The loading screen stub is the runtime's choice, not part of the set.
    EXPECT_FALSE(h.natives.hasClass(java::intern("java.game.LoadingScreen")));
    // The set goes into a registry once.
    const Result<void> again = registerLanguageNatives(h.natives, h.environment);
    // The registry rejects a signature it already holds, so the very first duplicate stops the
    // second call with that error.
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().message().starts_with("Native already registered: "));
}

}  // namespace
}  // namespace velk::script
