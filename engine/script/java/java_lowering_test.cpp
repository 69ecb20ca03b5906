/*
 * Tests the lowering entry points by their results alone: floatLiteral across rounding modes,
 * literalValue on each literal kind (resource literals with and without a resolver), and
 * lowerClass on a small two-class source. The lowerClass tests cover class selection, constants,
 * fields, methods, method filtering and error messages. Each test builds its inputs inline and
 * compares whole values, or a short text form built by show.
 */
#include "engine/script/java/java_lowering.h"

#include <gtest/gtest.h>

namespace velk::java {
namespace {

// Each case pairs a literal text and a mode with the exact double the returned float widens to.
// The same text "0.0148620" gives four different results under modes B, C, D and E.
// "4294967297.25" comes back as 1.25, so its whole part 2^32 + 1 has wrapped to 1.
TEST(JavaLowering, FloatLiteralModes) {
    // Expected values computed independently with the same rounding steps.
    const struct {
        const char* text;
        const char* mode;
        double expected;
    } cases[] = {
        {".5f", "B", 0.0},
        {"1.5", "B", 1.5},
        {"0.1", "B", double(0.1f)},
        {"3.14159265", "B", 3.141592264175415},
        {"3.14159265", "D", 3.1415927410125732},
        {"0.0148620", "B", 0.014862000942230225},
        {"0.0148620", "C", 0.014861999079585075},
        {"0.0148620", "D", 0.01486200001090765},
        {"0.0148620", "E", 0.0148619981482625},
        {"4294967297.25", "B", 1.25},
        {"1.", "B", 1.0},
        {"5f", "B", 5.0},
        {"1e5", "B", 100000.0},
        {"1.5e3", "B", 1500.0},
        {"2e-3", "C", double(0.002f)},
    };
    for (const auto& c : cases) {
        // Both sides are widened to double and compared exactly, with no tolerance, so a one-ulp
        // difference between modes fails the case.
        EXPECT_EQ(double(floatLiteral(c.text, c.mode)), c.expected) << c.text << " " << c.mode;
    }
    // Only the first 1024 fraction digits count.
    const std::string longer = "0." + std::string(1024, '0') + "9";
    // The 9 sits at fraction position 1025, so it is dropped and the remaining all-zero fraction
    // yields exactly zero.
    EXPECT_EQ(floatLiteral(longer, "B"), 0.0f);
}

// Gives the error message, or the type name, the concatenation text and a " literal" suffix when
// the value carries the numeric-literal mark; null's empty text yields "Object " with a trailing
// space.
std::string show(const Result<JavaValue>& v) {
    if (!v) return "error: " + v.error().message();
    return v->type()->text + " " + concatText(*v) + (v->numericLiteral() ? " literal" : "");
}

TEST(JavaLowering, LiteralValues) {
    const struct {
        const char* text;
        TokenKind kind;
        const char* expected;
    } cases[] = {
        {"null", TokenKind::Id, "Object "},
        {"true", TokenKind::Id, "int 1"},
        {"false", TokenKind::Id, "int 0"},
        {"'A'", TokenKind::String, "int 65"},
        {"'\\n'", TokenKind::String, "int 10"},
        {"'\\u00e9'", TokenKind::String, "int 233"},
        {"\"a\\tb\\\"c\\\\\"", TokenKind::String, "String a\tb\"c\\"},
        {"\"\\q\"", TokenKind::String, "String \\q"},
        {"\"\\u0041\\u00e9\\u20ac\"", TokenKind::String, "String A\u00e9\u20ac"},
        {"\"\\u12\"", TokenKind::String, "String \\u12"},
        {"\"\\ud83d\\ude00\"", TokenKind::String, "String \U0001F600"},
        {"0xFFFFFFFF", TokenKind::Number, "int -1 literal"},
        {"4294967296", TokenKind::Number, "int 0 literal"},
        {"010", TokenKind::Number, "int 10 literal"},
        {"1.5d", TokenKind::Number, "float 1.5 literal"},
        {"7", TokenKind::Number, "int 7 literal"},
        {"2e-3", TokenKind::Number, "float 0.0020000000949949026 literal"},
    };
    // Every case uses mode B and an empty resolver.
    for (const auto& c : cases) EXPECT_EQ(show(literalValue(c.text, c.kind, "B", {})), c.expected) << c.text;

    // Resource literals: pack as written, id from the digits, handle from the resolver.
    auto plain = literalValue("cars.street.x:0x2ar", TokenKind::Resource, "B", {});
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->type()->text, "ResourceRef");
    EXPECT_EQ(plain->resourcePair()->pack, "cars.street.x");
    EXPECT_EQ(plain->resourcePair()->id, 42);
    EXPECT_EQ(plain->resource()->pack, "cars.street.x");
    EXPECT_FALSE(plain->resourceId());
    std::string seenPack;
    double seenId = -1;
    // The resolver receives the pack exactly as written and the id from a prefix written as 0X
    // (31). The handle 4294967295 it returns is read back as the int32 -1.
    auto resolved = literalValue("Cars:0X1Fr", TokenKind::Resource, "B", [&](std::string_view pack, double id) {
        seenPack = pack;
        seenId = id;
        return std::optional<double>(4294967295.0);
    });
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(seenPack, "Cars");
    EXPECT_EQ(seenId, 31);
    EXPECT_EQ(resolved->resourceId(), std::optional<std::int32_t>(-1));
    // A resolver answer that is not a whole number makes the literal an error that quotes the
    // literal text.
    auto invalid = literalValue("p:0x1r", TokenKind::Resource, "B",
                                [](std::string_view, double) { return std::optional<double>(1.5); });
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().message(), "Invalid resource ID for p:0x1r");
}

// The source declares First and Second in package java.game. Without a className the first class
// is lowered; a full or simple name selects Second.
TEST(JavaLowering, ClassesConstantsAndSelectedMethods) {
    const char* source = R"(package java.game;
class First { void a() { } }
class Second extends First implements I {
    static final int MAX = 3;
    static final float SCALE = 2;
    static final int NEG = -1;
    static final String NAME = "n";
    static int lower_case = 4;
    static final int FROM = MAX;
    int count;
    Second(int c) { count = c; }
    int get() { return count; }
    native int engine();
    int twice(int x) { int y = x * 2; return y; }
}
)";
    auto first = lowerClass(source, {});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->name->text, "First");
    EXPECT_EQ(first->fullName->text, "java.game.First");

    LowerOptions options;
    options.className = "java.game.Second";
    auto second = lowerClass(source, options);
    ASSERT_TRUE(second.has_value()) << second.error().message();
    EXPECT_EQ(second->parent, "First");
    EXPECT_EQ(second->interfaces, std::vector<std::string>{"I"});
    // Of the static declarations only MAX, SCALE and NAME become constants; NEG, lower_case and
    // FROM are not among them. SCALE's int literal 2 is stored as a float.
    ASSERT_EQ(second->constants.size(), 3u);
    EXPECT_EQ(second->constants[0].name->text, "MAX");
    EXPECT_EQ(second->constants[1].name->text, "SCALE");
    EXPECT_EQ(second->constants[1].value.type()->text, "float");
    EXPECT_EQ(second->constants[2].name->text, "NAME");
    // All seven declared fields are kept, the first of them static and the last, count, an
    // instance field.
    ASSERT_EQ(second->fields.size(), 7u);
    EXPECT_TRUE(second->fields[0].isStatic);
    EXPECT_FALSE(second->fields[6].isStatic);
    // Native methods have no executable form; the constructor keeps the class name.
    ASSERT_EQ(second->methods.size(), 3u);
    EXPECT_EQ(second->methods[0]->name->text, "Second");
    EXPECT_TRUE(second->methods[0]->constructor);
    EXPECT_EQ(second->methods[0]->owner->text, "Second");
    EXPECT_EQ(second->methods[0]->line, 11);
    const ExecutableMethod& twice = *second->methods[2];
    // twice uses two slots, parameter x in slot 0 and local y in slot 1, so the returned name
    // reads slot 1.
    EXPECT_EQ(twice.slotCount, 2);
    EXPECT_EQ(twice.body->statements[0]->kind, StmtKind::Var);
    EXPECT_EQ(twice.body->statements[1]->expr->slot, 1);

    options.className = "Second";
    // An engaged set that names only "get" limits lowering to that method.
    options.methods.emplace();
    options.methods->insert("get");
    auto selected = lowerClass(source, options);
    ASSERT_TRUE(selected.has_value());
    ASSERT_EQ(selected->methods.size(), 1u);
    EXPECT_EQ(selected->methods[0]->name->text, "get");

    options.className = "Third";
    auto missing = lowerClass(source, options);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "Java class missing: Third");
    // A parse failure comes back as a lowerClass error that gives the offending token with its
    // line:column.
    auto syntax = lowerClass("class A { void f() { x = ; } }", {});
    ASSERT_FALSE(syntax.has_value());
    EXPECT_EQ(syntax.error().message(), "Unexpected expression token ; at 1:26");
}

// Parenthesized names lower to the bare name expression. p resolves to parameter slot 0 even
// inside a nested block, while q, which is no local, keeps its text and slot -1.
TEST(JavaLowering, ParenthesesAndNamesResolve) {
    auto lowered = lowerClass("class A { int f(int p) { { int p2 = (p); } return (((q))); } }", {});
    ASSERT_TRUE(lowered.has_value());
    const Stmt& body = *lowered->methods[0]->body;
    const Stmt& inner = *body.statements[0];
    EXPECT_EQ(inner.statements[0]->declarations[0].expr->kind, ExprKind::Name);
    EXPECT_EQ(inner.statements[0]->declarations[0].expr->slot, 0);
    const Expr& returned = *body.statements[1]->expr;
    EXPECT_EQ(returned.kind, ExprKind::Name);
    EXPECT_EQ(returned.text->text, "q");
    EXPECT_EQ(returned.slot, -1);
}

}  // namespace
}  // namespace velk::java
