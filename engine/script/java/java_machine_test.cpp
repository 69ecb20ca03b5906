/*
 * Exercises the Java interpreter end to end. Source text is loaded through SimpleJavaHost, a
 * static method is run, and the result or error is folded into a "{type} {text}" string that is
 * compared with the expected one. Table-driven tests wrap each body in a fresh class T via
 * runBody. The later tests drive JavaMachine directly for ticks, budgets, depth limits, field
 * initialization and threads that a native parks with HostResult::suspend and the test later
 * resumes. Table rows never pass a host, so each row loads into its own host and shares no classes
 * or statics with other rows.
 */
#include "engine/script/java/java_machine.h"

#include <gtest/gtest.h>

#include "engine/script/java/java_simple_host.h"

namespace velk::java {
namespace {

// Runs `static {type} run() { body }` in a class T with the given members.
Result<JavaValue> runBody(const std::string& type, const std::string& body, const std::string& members = "",
                          SimpleJavaHost* host = nullptr) {
    // The local host is used only when no host is passed in. Because each table row gets a new
    // one, static fields such as counter start over in every row.
    SimpleJavaHost local;
    SimpleJavaHost& h = host ? *host : local;
    TRY(h.load("class T { " + members + " static " + type + " run() { " + body + " } }"));
    return h.runStatic("T", "run");
}

// Folds a result into one comparable string: a failure becomes "error: " plus its message, and a
// success becomes the value's type text, a space, then its concatText. So a void method prints
// "void void" and an empty String prints "String " with a trailing space.
std::string describe(const Result<JavaValue>& result) {
    if (!result) return "error: " + result.error().message();
    return result->type()->text + " " + concatText(*result);
}

// One table row. Because members defaults to empty, most rows give three fields, and only rows
// that need helper methods or statics give a fourth.
struct Case {
    const char* type;
    const char* body;
    const char* expected;  // "{type} {value as concatenated}" or "error: {message}"
    const char* members = "";
};

// The body is streamed with each mismatch, so a failing row can be told apart in the test log.
void check(std::span<const Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(describe(runBody(c.type, c.body, c.members)), c.expected) << c.body;
    }
}

// Pins the numeric model: ints wrap to 32 bits, integer division truncates toward zero and fails
// on a zero divisor, and any float operand turns the operation into float math with no such error.
TEST(JavaMachine, NumericRules) {
    // Worked cases: (int) 3000000000.0 wraps to 3000000000 - 4294967296 = -1294967296. i += 2.7 on
    // 5 gives 7.7, truncated to 7. 010 reads as decimal 10. A byte local keeps 300. "10" > 9
    // compares by number and gives 1, while "x" fails both > 9 and <= 9. 1 + 2 + "x" adds first,
    // giving 3x, and then appends 1 and 2 as text.
    const Case cases[] = {
        {"int", "return 1 / 0;", "error: T.run (source line 1): Java integer division by zero"},
        {"int", "int z = 0; return 5 % z;", "error: T.run (source line 1): Java integer division by zero"},
        {"float", "return 1.0 / 0;", "float Infinity"},
        {"int", "return -7 / 2;", "int -3"},
        {"int", "return -7 % 2;", "int -1"},
        {"int", "return 2147483647 + 1;", "int -2147483648"},
        {"int", "return 65536 * 65536 + 3;", "int 3"},
        {"int", "return 123456789 * 987654321;", "int -67153024"},
        {"int", "return (int) 3.9;", "int 3"},
        {"int", "return (int) -3.9;", "int -3"},
        {"int", "return (int) 3000000000.0;", "int -1294967296"},
        {"float", "return 0.1 + 0.2;", "float 0.30000001192092896"},
        {"float", "return 7 / 2.0;", "float 3.5"},
        {"int", "double d = 2.5; return d + 1;", "int 3"},
        {"int", "return -1 >>> 28;", "int 15"},
        {"int", "return 1 << 33;", "int 2"},
        {"int", "return -16 >> 2;", "int -4"},
        {"int", "return 0xFFFFFFFF;", "int -1"},
        {"int", "return 4294967296;", "int 0"},
        {"int", "return 010;", "int 10"},
        {"int", "return ~5 ^ 3 & 6 | 8;", "int -8"},
        {"int", "return 'A';", "int 65"},
        {"int", "return 1 < 2 == true;", "int 1"},
        {"int", "return \"10\" > 9;", "int 1"},
        {"int", "return \"x\" > 9 || \"x\" <= 9;", "int 0"},
        {"int", "return null < 1 && \"\" < 1;", "int 1"},
        {"byte", "byte b = 300; return b;", "byte 300"},
        {"int", "int i = 5; i += 2.7; return i;", "int 7"},
        {"float", "float f = 1; f += 0.5; return f;", "float 1.5"},
        {"float", "return -(0.5);", "float -0.5"},
        {"int", "int i = 2147483647; i++; return i;", "int -2147483648"},
        {"String", "String s = \"a\"; s += 1; return s;", "String a1"},
        {"String", "return \"n\" + 7 + 1.5 + null;", "String n71.5"},
        {"String", "return 1 + 2 + \"x\" + 1 + 2;", "String 3x12"},
        {"String", "float f = 0.1; return \"\" + f;", "String 0.10000000149011612"},
        {"String", "return \"\" + 1e21f + \" \" + 1.0e-7f;", "String 1.0000000200408773e+21 1.0000000116860974e-7"},
        {"int", "return \"ab\" == \"a\" + \"b\";", "int 1"},
        {"int", "return 1 == 1.0;", "int 1"},
        {"int", "return null == null;", "int 1"},
        {"int", "return null != \"\";", "int 1"},
        {"String", "int x = 5; String s = x; return s + 1;", "String 51"},
    };
    check(cases);
}

// Covers truthiness, defaults and scoping. An uninitialized local reads as its type's zero, and an
// empty string is truthy in an if. Redeclaring a name in the same block is an error, while an
// inner block may shadow it. A bare or missing return yields the declared type's default, but
// return 5 in a void method still gives int 5.
TEST(JavaMachine, TruthDefaultsAndLocals) {
    // Worked cases: i++ + i++ reads 0 then 1, so j is 1 and i ends at 2, giving 12. ++i + ++i
    // reads 1 then 2, so j is 3, giving 32. In the array row a[1] is 7, a[2] becomes 14 and a[3]
    // becomes 1, for 22. new int[3][4] fails with an index error rather than building a nested
    // array.
    const Case cases[] = {
        {"int", "boolean b; return !b;", "int 1"},
        {"boolean", "boolean b; return b;", "boolean "},
        {"int", "String s = \"\"; if (s) return 1; return 0;", "int 1"},
        {"int", "int i; float f; return i + (int) f;", "int 0"},
        {"int", "int x = 1; { int y = 2; x += y; } return x;", "int 3"},
        {"int", "int x = 1; int x = 2; return x;", "error: T.run (source line 1): Duplicate local x"},
        {"int", "int x = 1; { int x = 2; } return x;", "int 1"},
        {"int", "int a = 1, b = a + 1; return b;", "int 2"},
        {"int", "return;", "int 0"},
        {"void", "return 5;", "int 5"},
        {"void", "", "void void"},
        {"String", "", "String "},
        {"float", "", "float 0"},
        {"int", "return 1 > 0 ? 10 : 20;", "int 10"},
        {"int", "int x = 0; boolean b = false && (x = 1) > 0; return x;", "int 0"},
        {"int", "int x = 0; boolean b = true || (x = 1) > 0; return x;", "int 0"},
        {"int", "int x; int y = (x = 4) + x; return y;", "int 8"},
        {"int", "int i = 0; int j = i++ + i++; return j * 10 + i;", "int 12"},
        {"int", "int i = 0; int j = ++i + ++i; return j * 10 + i;", "int 32"},
        {"int", "int[] a = new int[3]; return a[3];", "error: T.run (source line 1): Invalid Java array index"},
        {"int", "int[] a = new int[-1]; return 0;", "error: T.run (source line 1): Invalid Java array length"},
        {"int", "int[] a = new int[100001]; return 0;", "error: T.run (source line 1): Invalid Java array length"},
        {"int", "int[] a = new int[4]; a[1] = 7; a[2] += a[1] * 2; a[3]++; return a[1] + a[2] + a[3];", "int 22"},
        {"float", "float[] a = new float[2]; a[0] = 1; return a[0] / 2;", "float 0.5"},
        {"int", "int[] a = new int[3][4]; return 0;", "error: T.run (source line 1): Invalid Java array index"},
        {"String", "String[] a = new String[2]; return a[0] + a.length;", "String 2"},
        {"int", "Object o = new int[2]; return o[1];", "int 0"},
        {"int", "(1)(2); return 0;", "error: T.run (source line 1): Only named Java calls supported"},
        {"int", "1 = 2; return 0;", "error: T.run (source line 1): Unsupported Java assignment target literal"},
    };
    check(cases);
}

// Covers loops and switch. Cases fall through until a break, and a default placed in the middle
// also falls through: 7 hits default, sets 5, then case 2 adds 1 for 6. A continue inside a switch
// continues the enclosing loop. Case labels are evaluated in order only until one matches, so
// next() runs once before case 3 matches: 2 * 10 + 1 calls = 21.
TEST(JavaMachine, ControlFlow) {
    // Worked cases: y is declared without a value inside the loop and starts at 0 on every pass,
    // so x sums 0 to 4 for 10. Jumping i from 2 to 7 leaves passes 0, 1, 2, 8, 9, so s is 5. The
    // float loop adds 0.5, 1.5 and 2.5 for 4.5. Text "a" never passes t < 3, so that body never
    // runs. Starting at 2147483646 runs exactly once, with no wrap-around back into the loop.
    const Case cases[] = {
        {"int", "int s = 0; for (int i = 0; i < 10; i++) { if (i % 2 == 0) continue; s += i; } return s;", "int 25"},
        {"int", "int s = 0; int i = 0; while (true) { if (++i > 5) break; s += i; } return s;", "int 15"},
        {"int", "int i = 0; do { i++; } while (i < 3); return i;", "int 3"},
        {"int", "int i = 10; do { i++; } while (i < 3); return i;", "int 11"},
        {"int", "int n = 0; for (int i = 0, j = 10; i < j; i++, j--) n++; return n;", "int 5"},
        {"int", "int n = 0; for (;;) { n++; if (n == 4) return n * 2; } ", "int 8"},
        {"int", "int r = 0; switch (2) { case 1: r = 1; case 2: r += 2; case 3: r += 3; break; case 4: r = 9; } return r;", "int 5"},
        {"int", "int r = 0; switch (7) { case 1: r = 1; break; default: r = 5; case 2: r++; } return r;", "int 6"},
        {"int", "int r = 0; switch (7) { case 1: r = 1; } return r;", "int 0"},
        {"String", "String r = \"\"; switch (\"b\") { case \"a\": r = \"A\"; break; case \"b\": r = \"B\"; break; } return r;", "String B"},
        {"int", "int r = 0; for (int i = 0; i < 3; i++) { switch (i) { case 1: continue; } r += 10; } return r;", "int 20"},
        {"int", "int c = 0; switch (3) { case next(): c = 1; break; case 3: c = 2; break; case next(): c = 3; } return c * 10 + calls;",
         "int 21", "static int calls; static int next() { calls++; return 99; }"},
        {"int", "int x = 0; for (int i = 0; i < 5; i++) { int y; y += i; x += y; } return x;", "int 10"},
        {"int", "int i = 0; while (i < 3) i++; return i;", "int 3"},
        // The counted loop forms the compiler fuses with their update and test.
        {"int", "int n = 4; int s = 0; for (int i = 0; i < n; i++) s += i; return s;", "int 6"},
        {"int", "int s = 0; for (int i = 0; i < 0; i++) s++; return s;", "int 0"},
        {"int", "int s = 0; for (int i = 0; i < 10; i++) { if (i == 2) i += 5; s++; } return s;", "int 5"},
        {"int", "int s = 0; for (int i = 10; i < 13; i--) { s++; if (s > 4) break; } return s;", "int 5"},
        {"int", "int s = 0; int j = 0; for (int i = 0; j < 3; i++) { j = i; s += i; } return s;", "int 6"},
        {"float", "float s = 0; for (float f = 0.5; f < 3; f++) s += f; return s;", "float 4.5"},
        {"int", "int s = 0; for (int i = 0; i < 5; i++) { if (i % 2 == 1) continue; s += i; } return s;", "int 6"},
        {"String", "String s = \"\"; for (String t = \"a\"; t < 3; t++) { s += t; if (s > 0) break; } return s;",
         "String "},
        {"int", "int s = 0; for (int i = 2147483646; i < 2147483647; i++) s++; return s;", "int 1"},
    };
    check(cases);
}

// Every error message chains one "Class.method (source line N): " prefix per active frame,
// outermost first, before the underlying message.
TEST(JavaMachine, CallsFieldsAndErrorChains) {
    const std::string members = R"(
        static int counter = 5;
        static final int LIMIT = 3;
        static int twice(int x) { return x * 2; }
        static float half(float x) { return x / 2; }
        static int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
        static int inner(int x) {
            int y = 1;
            return x / (y - 1);
        }
        static int outer() { return 1 +
            inner(3); }
        static int recurse(int n) { return recurse(n + 1); }
    )";
    // The recurse row's expected text is left empty because the loop below matches that row
    // differently.
    const Case cases[] = {
        {"int", "return twice(21);", "int 42", members.c_str()},
        {"float", "return half(3);", "float 1.5", members.c_str()},
        {"int", "return fib(15);", "int 610", members.c_str()},
        {"int", "counter++; counter += 2; return counter;", "int 8", members.c_str()},
        {"int", "return T.counter + T.LIMIT;", "int 8", members.c_str()},
        {"int", "return twice(1, 2);", "error: T.run (source line 14): Java method/native missing: T.twice(int,int)",
         members.c_str()},
        {"int", "return outer();",
         "error: T.run (source line 14): T.outer (source line 12): T.inner (source line 9): Java integer division by zero",
         members.c_str()},
        {"int", "return recurse(0);", "", members.c_str()},
        {"int", "return missing;", "error: T.run (source line 14): Unknown Java name missing", members.c_str()},
        {"int", "System.log(\"hi \" + 3); return 0;", "int 0", members.c_str()},
    };
    for (const Case& c : cases) {
        const std::string got = describe(runBody(c.type, c.body, c.members));
        // The depth error's full text depends on how many frames were active, so this row is
        // matched by its suffix and its colon count instead of c.expected.
        if (std::string_view(c.body) == "return recurse(0);") {
            // 128 nested calls, then the chain of every frame's prefix.
            EXPECT_TRUE(got.ends_with("T.recurse (source line 13): Java call depth exceeded")) << got;
            // "error:", T.run and 127 nested frames of recurse.
            EXPECT_EQ(std::count(got.begin(), got.end(), ':'), 1 + 1 + 127) << got;
            continue;
        }
        EXPECT_EQ(got, c.expected) << c.body;
    }
}

// Trace: a sets sides to 1, and Shape() adds 10 for 11, giving shape:0:11. For b, Square(3) calls
// super(3), which runs this() (1 + 10 = 11) and then adds 3 for 14. side is 3, so the virtual
// area() gives 9 and super.describe prints sq/shape:9:14. The three instanceof results concatenate
// as 1, 0, 0, giving 100.
TEST(JavaMachine, ObjectsConstructorsAndVirtualCalls) {
    SimpleJavaHost host;
    ASSERT_TRUE(host.load(R"(
class Shape {
    int sides = 1;
    String name = "shape";
    Shape() { sides = sides + 10; }
    Shape(int n) { this(); sides += n; }
    int area() { return 0; }
    String describe() { return name + ":" + area() + ":" + sides; }
}
class Square extends Shape {
    int side;
    Square(int s) { super(s); side = s; }
    int area() { return side * side; }
    String describe() { return "sq/" + super.describe(); }
}
class Main {
    static String run() {
        Shape a = new Shape();
        Shape b = new Square(3);
        Object o = b;
        return a.describe() + " " + b.describe() + " " + (o instanceof Shape) + (a instanceof Square) + (null instanceof Shape);
    }
}
)").has_value());
    auto result = host.runStatic("Main", "run");
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(concatText(*result), "shape:0:11 sq/shape:9:14 100");
}

// A mark written as pack:0xNNr is resolved through options.resolveResource, here to 0x30000 plus
// the id, and stays attached to the int. Adding to or subtracting from it moves the mark while the
// id stays within 0 to 65535. So 0x20 + 3 keeps pack p.q with id 0x23, but + 70000 pushes the id
// past 65535 and the mark is dropped.
TEST(JavaMachine, ResourceMarksAndArithmetic) {
    LowerOptions options;
    // Returning nullopt leaves the mark unresolved. The unresolved method then yields the raw id
    // 7, which still has a resource but no resourceId.
    options.resolveResource = [](std::string_view pack, double id) -> std::optional<double> {
        if (pack == "none") return std::nullopt;
        return 0x30000 + id;
    };
    SimpleJavaHost host;
    ASSERT_TRUE(host.load(R"(
class R {
    static int plus(int by) { int base = p.q:0x20r; return base + by; }
    static int minus() { int base = p:0x20r; return base - 1; }
    static int right() { int base = p:0x20r; return 5 - base; }
    static int unresolved() { int id = none:0x7r; return id; }
    static int stored() { int[] a = new int[2]; a[0] = p:0x5r; return a[0] + 1; }
    static int overwritten() { int[] a = new int[2]; a[0] = p:0x5r; a[0] = 4; return a[0] + 1; }
}
)",
                          options)
                    .has_value());
    // A non-null pack means the result must carry a mark with that pack and id and a resourceId
    // equal to the int value. A null pack means the arithmetic must have dropped the mark.
    auto check = [&](const char* method, std::vector<JavaValue> args, double value, const char* pack, double id) {
        auto result = host.runStatic("R", method, std::move(args));
        ASSERT_TRUE(result.has_value()) << result.error().message();
        EXPECT_EQ(result->number(), value) << method;
        if (pack) {
            ASSERT_TRUE(result->resource()) << method;
            EXPECT_EQ(result->resource()->pack, pack) << method;
            EXPECT_EQ(result->resource()->id, id) << method;
            EXPECT_EQ(result->resourceId(), std::optional<std::int32_t>(std::int32_t(value))) << method;
        } else {
            EXPECT_FALSE(result->resource()) << method;
        }
    };
    check("plus", {JavaValue::integer(3)}, 0x30023, "p.q", 0x23);
    check("plus", {JavaValue::integer(70000)}, 0x30020 + 70000, nullptr, 0);
    check("minus", {}, 0x3001f, "p", 0x1f);
    // Subtraction carries only the left operand's mark, so 5 - base comes back unmarked.
    check("right", {}, 5 - 0x30020, nullptr, 0);
    check("stored", {}, 0x30006, "p", 6);
    // The plain 4 stored over the marked element leaves no mark, so 4 + 1 is an unmarked 5.
    check("overwritten", {}, 5, nullptr, 0);
    auto unresolved = host.runStatic("R", "unresolved");
    ASSERT_TRUE(unresolved.has_value());
    EXPECT_EQ(unresolved->number(), 7);
    EXPECT_TRUE(unresolved->resource());
    EXPECT_FALSE(unresolved->resourceId());
}

// invokeTick stops a method's endless loops after one pass. animate adds 1 to x per call, so two
// ticks leave x at 2. For nested, y ends at 101: one y++ from step's loop plus one += 100 from the
// do-while.
TEST(JavaMachine, TickModeRunsOneLoopPass) {
    SimpleJavaHost host;
    ASSERT_TRUE(host.load(R"(
class A {
    static int x;
    static int y;
    static void animate() { while (true) { x++; } }
    static void nested() { for (int i = 0; i < 100; i++) { step(); } do { y += 100; } while (true); }
    static void step() { for (;;) { y++; } }
}
)").has_value());
    const ExecutableClass* a = host.findClass("A");
    const JavaValue receiver = JavaValue::classValue(a->fullName);
    ASSERT_TRUE(host.machine().invokeTick(*a->findMethod(intern("animate"), 0), receiver, {}).has_value());
    // A plain context is enough to read statics back through the host's get.
    JavaContext context{host.machine(), 0, false};
    EXPECT_EQ(host.get(context, receiver, intern("x")).payload().number(), 1);
    ASSERT_TRUE(host.machine().invokeTick(*a->findMethod(intern("animate"), 0), receiver, {}).has_value());
    ASSERT_TRUE(host.machine().invokeTick(*a->findMethod(intern("nested"), 0), receiver, {}).has_value());
    EXPECT_EQ(host.get(context, receiver, intern("x")).payload().number(), 2);
    EXPECT_EQ(host.get(context, receiver, intern("y")).payload().number(), 101);
    // Once the tick returns, the machine no longer reports single-iteration mode.
    EXPECT_FALSE(host.machine().singleIteration());
}

TEST(JavaMachine, BudgetLimitsSteps) {
    SimpleJavaHost host(MachineOptions{.budget = 1000, .maxDepth = 128});
    ASSERT_TRUE(host.load("class B { static void spin() { while (true) { } } static int small() { return 1 + 2; }\n"
                          "static int counted() { int x = 0; for (int i = 0; i < 1000000; i++) { x++; } return x; } }")
                    .has_value());
    auto counted = host.runStatic("B", "counted");
    ASSERT_FALSE(counted.has_value());
    EXPECT_EQ(counted.error().message(), "B.counted (source line 2): Java execution budget exceeded");
    auto spun = host.runStatic("B", "spin");
    ASSERT_FALSE(spun.has_value());
    EXPECT_EQ(spun.error().message(), "B.spin (source line 1): Java execution budget exceeded");
    // The budget is per outermost call.
    EXPECT_TRUE(host.runStatic("B", "small").has_value());
    EXPECT_TRUE(host.runStatic("B", "small").has_value());
}

// A thread waiting in a native keeps its frames; the calls that run beside
// it, and the thread itself when it resumes, each get the whole budget.
TEST(JavaMachine, BudgetStartsAgainBesideWaitingThreads) {
    SimpleJavaHost host(MachineOptions{.budget = 1000, .maxDepth = 128});
    std::vector<JavaThreadId> waiting;
    // The native records the calling thread and parks it, so invokeAsync returns with worker still
    // waiting.
    host.registerNative("Host", "waitFor", [&](JavaContext& context, const JavaValue&, std::span<const JavaValue>) {
        waiting.push_back(context.thread);
        return HostResult::suspend();
    });
    ASSERT_TRUE(host.load("class W { static int worker() { int n = Host.waitFor(); return W.work(n); }\n"
                          "static int work(int n) { int x = 0; for (int i = 0; i < n; i++) { x++; } return x; } }")
                    .has_value());
    const ExecutableClass* w = host.findClass("W");
    const JavaValue receiver = JavaValue::classValue(w->fullName);
    std::optional<Result<JavaValue>> resumed;
    ASSERT_TRUE(host.machine().invokeAsync(*w->findMethod(intern("worker"), 0), receiver, {},
                                           [&](Result<JavaValue> outcome) { resumed = std::move(outcome); }));
    ASSERT_EQ(waiting.size(), 1u);
    // Each of these needs well over half the budget.
    for (int i = 0; i < 3; ++i) {
        const auto worked = host.machine().invoke(*w->findMethod(intern("work"), 1), receiver, {JavaValue::integer(90)});
        ASSERT_TRUE(worked.has_value()) << "call " << i << ": " << worked.error().message();
    }
    // Resuming hands 90 to waitFor, so worker goes on to work(90), and its completion callback
    // stores 90.
    host.machine().resume(waiting[0], HostResult::value(JavaValue::integer(90)));
    ASSERT_TRUE(resumed.has_value());
    ASSERT_TRUE(resumed->has_value()) << resumed->error().message();
    EXPECT_EQ((*resumed)->number(), 90);
}

TEST(JavaMachine, ArgumentCountAndFieldInitializerErrors) {
    SimpleJavaHost host;
    ASSERT_TRUE(host.load(R"(
class F {
    int a = 2;
    int b = a * 3;
    int c;
    static int s = 1 / 0;
    static int zero() { return 0; }
    static int one(int x) { return x; }
}
)").has_value());
    const ExecutableClass* f = host.findClass("F");
    auto counted = host.machine().invoke(*f->findMethod(intern("one"), 1), JavaValue::classValue(f->fullName), {});
    ASSERT_FALSE(counted.has_value());
    EXPECT_EQ(counted.error().message(), "Java argument count: F.one");
    auto statics = host.machine().initializeFields(*f, JavaValue::classValue(f->fullName), true);
    ASSERT_FALSE(statics.has_value());
    EXPECT_EQ(statics.error().message(), "F.<fields> (source line 6): Java integer division by zero");
    // Instance fields: initializers in order; a field the object already holds keeps its value.
    auto* object = new JavaObject(f->fullName);
    const JavaValue target = JavaValue::object(object);
    object->insert(intern("c"), JavaValue::integer(9));
    // a is set to 2 before b's initializer reads it, so b is 2 * 3 = 6, while the preset c stays
    // 9.
    ASSERT_TRUE(host.machine().initializeFields(*f, target, false).has_value());
    EXPECT_EQ(object->find(intern("b"))->number(), 6);
    EXPECT_EQ(object->find(intern("c"))->number(), 9);
}

// Waiting threads hold no C++ stack, so their frames leave the depth limit
// of synchronous calls to the calls that run.
TEST(JavaMachine, WaitingThreadsDoNotCountAgainstTheDepthLimit) {
    // Each waiting worker holds two frames, worker and inner, so 100 of them make depth() 200.
    // Even so, down(40), which needs 41 frames, fits under the limit of 64, while down(80), which
    // needs 81, fails.
    SimpleJavaHost host(MachineOptions{.maxDepth = 64});
    std::vector<JavaThreadId> waiting;
    host.registerNative("Host", "waitFor", [&](JavaContext& context, const JavaValue&, std::span<const JavaValue>) {
        waiting.push_back(context.thread);
        return HostResult::suspend();
    });
    ASSERT_TRUE(host.load(R"(
class D {
    static int worker() { return inner() + 1; }
    static int inner() { return Host.waitFor(); }
    static int down(int n) { if (n == 0) return 0; return down(n - 1) + 1; }
}
)").has_value());
    const ExecutableClass* d = host.findClass("D");
    const JavaValue receiver = JavaValue::classValue(d->fullName);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(host.machine().invokeAsync(*d->findMethod(intern("worker"), 0), receiver, {}, nullptr));
    }
    ASSERT_EQ(host.machine().waitingThreads(), 100u);
    EXPECT_EQ(host.machine().depth(), 200);
    const auto deep = host.machine().invoke(*d->findMethod(intern("down"), 1), receiver, {JavaValue::integer(40)});
    ASSERT_TRUE(deep.has_value()) << deep.error().message();
    EXPECT_EQ(deep->number(), 40);
    // The limit still holds for the calls that run.
    const auto tooDeep = host.machine().invoke(*d->findMethod(intern("down"), 1), receiver, {JavaValue::integer(80)});
    ASSERT_FALSE(tooDeep.has_value());
    EXPECT_TRUE(tooDeep.error().message().ends_with("Java call depth exceeded")) << tooDeep.error().message();
    // Resuming every worker with 1 lets each finish and return, after which both the waiting count
    // and depth drop to zero.
    for (JavaThreadId id : waiting) host.machine().resume(id, HostResult::value(JavaValue::integer(1)));
    EXPECT_EQ(host.machine().waitingThreads(), 0u);
    EXPECT_EQ(host.machine().depth(), 0);
}

// A thread that waits in a native resumes when the wait completes, while
// other threads run in between; nothing interleaves except at waits.
TEST(JavaMachine, SuspendedThreadResumesAfterOthersRan) {
    SimpleJavaHost host;
    std::vector<JavaThreadId> waiting;
    host.registerNative("Host", "waitFor", [&](JavaContext& context, const JavaValue&, std::span<const JavaValue>) {
        // The asynchronous flag tells the native whether it may park. Under runStatic it is false,
        // so the native returns an error instead, as the sync case at the end checks.
        if (!context.asynchronous) return HostResult::error(Error("Async Java native requires invokeAsync: Host.waitFor"));
        waiting.push_back(context.thread);
        return HostResult::suspend();
    });
    ASSERT_TRUE(host.load(R"(
class W {
    static String log = "";
    static int worker(String name) {
        log += name + "1 ";
        int got = deeper(name);
        log += name + "3 ";
        return got * 2;
    }
    static int deeper(String name) {
        int before = 10;
        int got = before + Host.waitFor(name);
        log += name + "2 ";
        return got;
    }
    static int sync() { return Host.waitFor("s"); }
}
)").has_value());
    const ExecutableClass* w = host.findClass("W");
    const ExecutableMethod& worker = *w->findMethod(intern("worker"), 1);
    const JavaValue receiver = JavaValue::classValue(w->fullName);
    std::vector<std::string> finished;
    auto done = [&](Result<JavaValue> result) {
        finished.push_back(result ? concatText(*result) : result.error().message());
    };
    // invokeAsync yields the thread's id once it parks in waitFor. Both threads reach their wait
    // before either is resumed, which is why the log starts "a1 b1".
    auto a = host.machine().invokeAsync(worker, receiver, {JavaValue::text("a")}, done);
    auto b = host.machine().invokeAsync(worker, receiver, {JavaValue::text("b")}, done);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_TRUE(host.machine().isWaiting(*a));
    EXPECT_EQ(host.machine().depth(), 4);  // two frames of each waiting thread
    // Resume b first: it finishes while a still waits.
    host.machine().resume(*b, HostResult::value(JavaValue::integer(5)));
    // b gets 5, so deeper returns 10 + 5 = 15 and worker doubles it to 30. a later gets 1, giving
    // 22.
    EXPECT_EQ(finished, (std::vector<std::string>{"30"}));
    host.machine().resume(*a, HostResult::value(JavaValue::integer(1)));
    EXPECT_EQ(finished, (std::vector<std::string>{"30", "22"}));
    EXPECT_EQ(host.machine().waitingThreads(), 0u);
    EXPECT_EQ(host.machine().depth(), 0);
    JavaContext context{host.machine(), 0, false};
    EXPECT_EQ(concatText(host.get(context, receiver, intern("log")).payload()), "a1 b1 b2 b3 a2 a3 ");

    // A failure completing the wait travels up the resumed thread's frames.
    auto c = host.machine().invokeAsync(worker, receiver, {JavaValue::text("c")}, done);
    ASSERT_TRUE(c);
    host.machine().resume(*c, HostResult::error(Error("Java thread stopped")));
    EXPECT_EQ(finished.back(), "W.worker (source line 6): W.deeper (source line 12): Java thread stopped");

    // In synchronous execution the native refuses to wait.
    auto sync = host.runStatic("W", "sync");
    ASSERT_FALSE(sync.has_value());
    EXPECT_EQ(sync.error().message(), "W.sync (source line 16): Async Java native requires invokeAsync: Host.waitFor");
}

TEST(JavaMachine, ResumeDuringARunWaitsForTheRunningThread) {
    SimpleJavaHost host;
    JavaThreadId sleeper = 0;
    std::string order;
    host.registerNative("Host", "sleep", [&](JavaContext& context, const JavaValue&, std::span<const JavaValue>) {
        sleeper = context.thread;
        return HostResult::suspend();
    });
    // Completing another thread's wait from inside a native must not run it here.
    host.registerNative("Host", "wake", [&](JavaContext& context, const JavaValue&, std::span<const JavaValue>) {
        context.machine.resume(sleeper, HostResult::value(JavaValue::voidValue()));
        order += "woken ";
        return HostResult::value(JavaValue::voidValue());
    });
    host.registerNative("Host", "mark", [&](JavaContext&, const JavaValue&, std::span<const JavaValue> args) {
        order += concatText(args[0]) + " ";
        return HostResult::value(JavaValue::voidValue());
    });
    ASSERT_TRUE(host.load(R"(
class S {
    static void sleeper() { Host.sleep(); Host.mark("sleeper"); }
    static void waker() { Host.wake(); Host.mark("waker"); }
}
)").has_value());
    const ExecutableClass* s = host.findClass("S");
    const JavaValue receiver = JavaValue::classValue(s->fullName);
    ASSERT_TRUE(host.machine().invokeAsync(*s->findMethod(intern("sleeper"), 0), receiver, {}));
    ASSERT_TRUE(host.machine().invokeAsync(*s->findMethod(intern("waker"), 0), receiver, {}));
    // sleeper parks first, and waker's native then resumes it. Because order reads "woken waker
    // sleeper", the resumed thread runs only after waker has finished.
    EXPECT_EQ(order, "woken waker sleeper ");
}

// Every callback of this host answers suspend, and supportsAsync is false. So invokeAsync fails up
// front, and the synchronous run of f turns g's suspend into a wait error tagged with Q.f's frame.
TEST(JavaMachine, AsyncNeedsAnAsyncHost) {
    struct SyncOnly : JavaHost {
        HostResult get(JavaContext&, const JavaValue&, Symbol) override { return HostResult::suspend(); }
        Result<void> set(const JavaValue&, Symbol, JavaValue) override { return {}; }
        HostResult global(JavaContext&, Symbol) override { return HostResult::suspend(); }
        HostResult construct(JavaContext&, Symbol, std::span<const JavaValue>) override { return HostResult::suspend(); }
        HostResult constructorCall(JavaContext&, const JavaValue&, Symbol, ChainKind, std::span<const JavaValue>) override {
            return HostResult::suspend();
        }
        HostResult call(JavaContext&, const JavaValue&, Symbol, std::span<const JavaValue>, Symbol, JavaCallSite&) override {
            return HostResult::suspend();
        }
        std::optional<Symbol> parent(Symbol) override { return std::nullopt; }
        bool isInstance(const JavaValue&, Symbol) override { return false; }
        bool supportsAsync() const override { return false; }
    } host;
    JavaMachine machine(host);
    // The class is lowered directly with no host load, and methods[0] is its only method, f.
    auto cls = lowerClass("class Q { static void f() { g(); } }", {});
    ASSERT_TRUE(cls.has_value());
    auto started = machine.invokeAsync(*cls->methods[0], JavaValue::classValue(cls->fullName), {});
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().message(), "Async Java execution requires async host callbacks");
    auto sync = machine.invoke(*cls->methods[0], JavaValue::classValue(cls->fullName), {});
    ASSERT_FALSE(sync.has_value());
    EXPECT_EQ(sync.error().message(), "Q.f (source line 1): Java wait outside asynchronous execution");
}

}  // namespace
}  // namespace velk::java
