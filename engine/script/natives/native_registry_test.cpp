/*
 * Tests for NativeRegistry, covering registration and its error messages, class and field lookup,
 * and how invoke picks an overload. Most cases go through Fixture::call, which builds a
 * JavaContext, passes the class value as the receiver and reduces the optional HostResult to a
 * string with describe. Natives made by answer return their own label, so each expected string
 * names the overload that ran. Without a scorer, only exact type keys and a narrow rule for null
 * arguments can match. With a scorer, the lowest summed score wins, and a tie at that lowest sum
 * is an error.
 */
#include "engine/script/natives/native_registry.h"

#include <gtest/gtest.h>

#include "engine/script/java/java_simple_host.h"

namespace velk::script {
namespace {

using java::intern;

// A native that answers with its own label, so a test sees which overload ran.
NativeFunction answer(std::string label) {
    // The label is captured by value, so the closure owns its own copy after answer returns, and
    // every call yields that label as a text value.
    return [label](NativeCall&) { return HostResult::value(JavaValue::text(label)); };
}

// What a call ends with: the label of the native that ran, "error: ..." or "none".
std::string describe(const std::optional<HostResult>& result) {
    // invoke returns no result when no native fits, which the tables spell "none".
    if (!result) return "none";
    HostResult copy = *result;
    switch (copy.kind()) {
        // A Value whose payload is not text reads as "value", so only text results show their
        // label.
        case HostResult::Kind::Value: return copy.payload().isText() ? copy.payload().text() : "value";
        case HostResult::Kind::Error: return "error: " + copy.failure().message();
        case HostResult::Kind::Suspend: return "suspend";
        case HostResult::Kind::Invoke: return "invoke";
    }
    // Reached only for a kind outside the four handled above.
    return "?";
}

// The host supplies the machine that each call's context needs; natives is the registry under test
// and starts empty for each test.
struct Fixture {
    java::SimpleJavaHost host;
    NativeRegistry natives;

    std::string call(std::string_view className, std::string_view method, std::vector<JavaValue> arguments,
                     const NativeScorer* scorer = nullptr, bool asynchronous = false) {
        // The context holds the machine, thread 1 and the asynchronous flag; AsynchronousRules
        // shows that this flag decides whether an async native may run.
        JavaContext context{host.machine(), 1, asynchronous};
        // The receiver is the class value itself, as for a static call, so
        // call.receiver.className() names the class.
        return describe(natives.invoke(context, intern(className), intern(method),
                                       JavaValue::classValue(intern(className)), arguments, scorer));
    }
};

// A null tagged with a type name; nullOf("Object") stands for a null whose name matches no
// registered parameter, so only the loose null rule can place it.
JavaValue nullOf(std::string_view type) { return JavaValue::null(intern(type)); }
// A number carrying any type name, for scorers that must see a name other than int or float.
JavaValue typed(std::string_view type) { return JavaValue::number(intern(type), 0); }

TEST(NativeRegistry, RegistrationErrors) {
    NativeRegistry natives;
    // These two succeed first, so the same key and the same field collide in the cases below.
    ASSERT_TRUE(natives.registerNative("a.B", "m", {"int", "String"}, answer("x")));
    ASSERT_TRUE(natives.registerField("a.B", "F", JavaValue::integer(1)));
    struct Case {
        const char* name;
        Result<void> result;
        const char* expected;
    };
    // Each case's result is computed while the array is built, in order, so "no parameters twice"
    // really registers a.B#n() and that key shows up in keys() at the end.
    Case cases[] = {
        {"same key", natives.registerNative("a.B", "m", {"int", "String"}, answer("y")),
         "Native already registered: a.B#m(int,String)"},
        {"same key async", natives.registerAsync("a.B", "m", {"int", "String"}, answer("y")),
         "Native already registered: a.B#m(int,String)"},
        {"no parameters twice", [&] {
             // The first registration of n() must succeed, so that only the second can be the
             // duplicate.
             MUST(natives.registerNative("a.B", "n", {}, answer("n")));
             return natives.registerNative("a.B", "n", {}, answer("n"));
         }(),
         "Native already registered: a.B#n()"},
        {"empty class", natives.registerNative("", "m", {}, answer("x")), "Invalid native signature"},
        {"empty method", natives.registerNative("a.B", "", {}, answer("x")), "Invalid native signature"},
        {"empty type", natives.registerNative("a.B", "m", {"int", ""}, answer("x")), "Invalid native signature"},
        {"field twice", natives.registerField("a.B", "F", JavaValue::integer(2)),
         "Native field already registered: a.B#F"},
    };
    // Every case must fail, and with exactly its expected message.
    for (Case& c : cases) {
        ASSERT_FALSE(c.result) << c.name;
        EXPECT_EQ(c.result.error().message(), c.expected) << c.name;
    }
    // A different parameter list is another key.
    EXPECT_TRUE(natives.registerNative("a.B", "m", {"int", "float"}, answer("z")));
    // m(int) also succeeds: a shorter parameter list of the same method is a distinct key.
    EXPECT_TRUE(natives.registerNative("a.B", "m", {"int"}, answer("z")));
    // The expected list is not in registration order but in byte-wise string order: ')' sorts
    // before ',', and upper-case 'S' sorts before 'f'.
    EXPECT_EQ(natives.keys(), (std::vector<std::string>{"a.B#m(int)", "a.B#m(int,String)", "a.B#m(int,float)",
                                                         "a.B#n()"}));
}

TEST(NativeRegistry, ClassesKeysAndFields) {
    NativeRegistry natives;
    MUST(natives.registerNative("a.Methods", "m", {"int"}, answer("m")));
    MUST(natives.registerField("a.Fields", "F", JavaValue::integer(7)));

    // A class known only through a field still counts as registered.
    EXPECT_TRUE(natives.hasClass(intern("a.Methods")));
    EXPECT_TRUE(natives.hasClass(intern("a.Fields")));
    EXPECT_FALSE(natives.hasClass(intern("a.Other")));
    // Short type names find the class registered first under that name.
    MUST(natives.registerNative("b.Methods", "m", {"int"}, answer("m")));
    // b.Methods is registered later with the same short name, yet the short name still resolves to
    // a.Methods.
    EXPECT_EQ(natives.classNamed(intern("Methods")), intern("a.Methods"));
    EXPECT_EQ(natives.classNamed(intern("Fields")), intern("a.Fields"));
    // An unknown short name yields nullptr, not an error.
    EXPECT_EQ(natives.classNamed(intern("Other")), nullptr);
    const Symbol intOnly[] = {intern("int")};
    const Symbol floatOnly[] = {intern("float")};
    // has needs the exact parameter-type list: int matches, while float and the empty list do not.
    EXPECT_TRUE(natives.has(intern("a.Methods"), intern("m"), intOnly));
    EXPECT_FALSE(natives.has(intern("a.Methods"), intern("m"), floatOnly));
    EXPECT_FALSE(natives.has(intern("a.Methods"), intern("m"), {}));

    // getField returns a pointer into the registry's own storage, or nullptr for an unknown name.
    const JavaValue* field = natives.getField(intern("a.Fields"), intern("F"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->number(), 7);
    EXPECT_EQ(natives.getField(intern("a.Fields"), intern("G")), nullptr);
    // Only registered fields can be written.
    EXPECT_TRUE(natives.setField(intern("a.Fields"), intern("F"), JavaValue::text("now")));
    EXPECT_EQ(natives.getField(intern("a.Fields"), intern("F"))->text(), "now");
    // Writing an unregistered field fails and does not create it, as the next check shows.
    EXPECT_FALSE(natives.setField(intern("a.Fields"), intern("G"), JavaValue::integer(1)));
    EXPECT_EQ(natives.getField(intern("a.Fields"), intern("G")), nullptr);
    // A method name is not a field, so it cannot be written either.
    EXPECT_FALSE(natives.setField(intern("a.Methods"), intern("m"), JavaValue::integer(1)));
}

// Without a scorer an argument list matches only an exact type key or, for null arguments, the
// only fitting non-primitive overload of that arity.
TEST(NativeRegistry, FindsWithoutScorer) {
    Fixture f;
    MUST(f.natives.registerNative("a.B", "m", {"int"}, answer("m(int)")));
    MUST(f.natives.registerNative("a.B", "m", {"String"}, answer("m(String)")));
    MUST(f.natives.registerNative("a.B", "m", {"float", "Vector3"}, answer("m(float,Vector3)")));
    MUST(f.natives.registerNative("a.B", "two", {"String"}, answer("two(String)")));
    MUST(f.natives.registerNative("a.B", "two", {"GameRef"}, answer("two(GameRef)")));
    MUST(f.natives.registerNative("a.B", "two", {"int"}, answer("two(int)")));
    MUST(f.natives.registerNative("a.B", "prim", {"int"}, answer("prim(int)")));

    struct Case {
        const char* method;
        std::vector<JavaValue> arguments;
        const char* expected;
    };
    // Trace of {nullOf("Object")} on m: at arity 1, m(int) is primitive and m(String) is not, so
    // m(String) is the only candidate. On "two", String and GameRef both fit, so the call is
    // ambiguous; on "prim", only int exists, so nothing fits.
    const Case cases[] = {
        {"m", {JavaValue::integer(1)}, "m(int)"},
        {"m", {JavaValue::text("t")}, "m(String)"},
        // No exact key and nothing null: the registry does not guess.
        {"m", {JavaValue::floating(1)}, "none"},
        {"m", {}, "none"},
        {"m", {JavaValue::integer(1), JavaValue::integer(1)}, "none"},
        // Null goes to the only non-primitive parameter of that arity.
        {"m", {nullOf("Object")}, "m(String)"},
        {"m", {JavaValue::floating(2), nullOf("Object")}, "m(float,Vector3)"},
        // A null argument does not make the other parameters fit loosely.
        {"m", {JavaValue::integer(2), nullOf("Object")}, "none"},
        // A typed null of the exact name is an exact key.
        {"two", {nullOf("GameRef")}, "two(GameRef)"},
        {"two", {nullOf("Object")}, "error: Ambiguous Java native overload: a.B.two"},
        {"prim", {nullOf("Object")}, "none"},
        {"other", {JavaValue::integer(1)}, "none"},
    };
    // Each row runs with no scorer against the same registry.
    for (const Case& c : cases) {
        EXPECT_EQ(f.call("a.B", c.method, c.arguments), c.expected) << c.method << " " << c.expected;
    }
    // canInvoke agrees with invoke: a null fits m, while the ambiguous two and the unmatched float
    // fit nothing.
    EXPECT_TRUE(f.natives.canInvoke(intern("a.B"), intern("m"), std::vector{nullOf("Object")}, nullptr));
    EXPECT_FALSE(f.natives.canInvoke(intern("a.B"), intern("two"), std::vector{nullOf("Object")}, nullptr));
    EXPECT_FALSE(f.natives.canInvoke(intern("a.B"), intern("m"), std::vector{JavaValue::floating(1)}, nullptr));
}

// With a scorer, an exact key still wins. Otherwise each candidate of the right arity sums its
// per-parameter scores, a nullopt drops the candidate, and the lowest sum wins.
TEST(NativeRegistry, RanksWithScorer) {
    Fixture f;
    MUST(f.natives.registerNative("a.B", "m", {"int", "int"}, answer("m(int,int)")));
    MUST(f.natives.registerNative("a.B", "m", {"float", "float"}, answer("m(float,float)")));
    MUST(f.natives.registerNative("a.B", "m", {"int", "float"}, answer("m(int,float)")));
    MUST(f.natives.registerNative("a.B", "n", {"float"}, answer("n(float)")));
    MUST(f.natives.registerNative("a.B", "n", {"Vector3"}, answer("n(Vector3)")));
    // int -> int 0, int -> float 1, float -> float 0, float -> int 3; a
    // "Vector3" parameter takes nothing but itself.
    const NativeScorer scorer = [](Symbol parameter, const JavaValue& argument) -> std::optional<int> {
        // The exact type scores 0 before any name comparison.
        if (parameter == argument.type()) return 0;
        const std::string& p = parameter->text;
        const std::string& a = argument.type()->text;
        if (p == "float" && a == "int") return 1;
        if (p == "int" && a == "float") return 3;
        return std::nullopt;
    };
    struct Case {
        const char* method;
        std::vector<JavaValue> arguments;
        const char* expected;
    };
    // Second row traced: (float, int) gives m(int,int) 3+0=3, m(float,float) 0+1=1 and
    // m(int,float) 3+1=4, so the sum of 1 wins.
    const Case cases[] = {
        {"m", {JavaValue::integer(1), JavaValue::integer(1)}, "m(int,int)"},        // exact key first
        {"m", {JavaValue::floating(1), JavaValue::integer(1)}, "m(float,float)"},   // 0+1 against 3+0 and 3+1
        {"m", {JavaValue::integer(1), typed("double")}, "none"},                   // nothing applicable
        {"n", {JavaValue::integer(1)}, "n(float)"},                                 // Vector3 dropped
        {"n", {typed("Ypr")}, "none"},
    };
    // Every row passes the same scorer.
    for (const Case& c : cases) {
        EXPECT_EQ(f.call("a.B", c.method, c.arguments, &scorer), c.expected) << c.expected;
    }
    // m(int,float) scores 0+1 for (int, int) when the exact key is gone: a
    // tie with another sum of 1 is ambiguous.
    MUST(f.natives.registerNative("a.B", "t", {"int", "float"}, answer("t(int,float)")));
    MUST(f.natives.registerNative("a.B", "t", {"float", "int"}, answer("t(float,int)")));
    EXPECT_EQ(f.call("a.B", "t", {JavaValue::integer(1), JavaValue::integer(1)}, &scorer),
              "error: Ambiguous Java native overload: a.B.t");
    // The tie only matters for the lowest sum: here a parameter scores its name's length.
    const NativeScorer byLength = [](Symbol parameter, const JavaValue&) -> std::optional<int> {
        return int(parameter->text.size());
    };
    MUST(f.natives.registerNative("a.B", "u", {"CC"}, answer("u(CC)")));
    MUST(f.natives.registerNative("a.B", "u", {"DD"}, answer("u(DD)")));
    MUST(f.natives.registerNative("a.B", "u", {"E"}, answer("u(E)")));
    // CC and DD tie at 2, but E alone has the lowest sum of 1, so it is chosen.
    EXPECT_EQ(f.call("a.B", "u", {typed("Z")}, &byLength), "u(E)");
    MUST(f.natives.registerNative("a.B", "u", {"F"}, answer("u(F)")));
    // F also scores 1 and ties with E at the lowest sum, so the call becomes ambiguous.
    EXPECT_EQ(f.call("a.B", "u", {typed("Z")}, &byLength), "error: Ambiguous Java native overload: a.B.u");
}

// An async native runs only in an asynchronous context, and a synchronous native may never
// suspend, whatever the context.
TEST(NativeRegistry, AsynchronousRules) {
    Fixture f;
    int calls = 0;
    // calls counts the body's runs, to show that a refused call never enters it.
    MUST(f.natives.registerAsync("a.B", "wait", {}, [&](NativeCall& call) {
        ++calls;
        return call.context.asynchronous ? HostResult::suspend() : HostResult::value(JavaValue::text("ran"));
    }));
    MUST(f.natives.registerNative("a.B", "bad", {}, [](NativeCall&) { return HostResult::suspend(); }));
    MUST(f.natives.registerNative("a.B", "plain", {}, [](NativeCall& call) {
        // NativeCall carries the interned class and method names that invoke was given.
        return HostResult::value(JavaValue::text(call.className->text + "." + call.method->text));
    }));

    // The refusal happens before the body runs, so calls is still 0.
    EXPECT_EQ(f.call("a.B", "wait", {}), "error: Async Java native requires invokeAsync: a.B.wait");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(f.call("a.B", "wait", {}, nullptr, true), "suspend");
    EXPECT_EQ(calls, 1);
    // The synchronous natives behave the same in both contexts: suspending is refused and plain
    // returns its value.
    for (bool asynchronous : {false, true}) {
        EXPECT_EQ(f.call("a.B", "bad", {}, nullptr, asynchronous),
                  "error: Synchronous Java native cannot wait: a.B.bad");
        EXPECT_EQ(f.call("a.B", "plain", {}, nullptr, asynchronous), "a.B.plain");
    }
}

// The receiver and the arguments reach the native in call order, and an error from the native
// comes back unchanged.
TEST(NativeRegistry, PassesReceiverAndArguments) {
    Fixture f;
    MUST(f.natives.registerNative("a.B", "join", {"String", "int"}, [](NativeCall& call) {
        return HostResult::value(JavaValue::text(call.receiver.className()->text + ":" +
                                                 call.arguments[0].text() + ":" +
                                                 java::concatText(call.arguments[1])));
    }));
    MUST(f.natives.registerNative("a.B", "fails", {}, [](NativeCall&) {
        return HostResult::error(Error("Broken native"));
    }));
    // The receiver is the class value a.B, and concatText renders integer 4 as "4".
    EXPECT_EQ(f.call("a.B", "join", {JavaValue::text("x"), JavaValue::integer(4)}), "a.B:x:4");
    EXPECT_EQ(f.call("a.B", "fails", {}), "error: Broken native");
}

}  // namespace
}  // namespace velk::script
