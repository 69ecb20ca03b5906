/*
 * Checks the tokenizer and the parser against literal expectations. Token streams are rendered as
 * text by describe and compared whole, expression trees are rendered in prefix form by show, and
 * the structural tests index into the parsed classes, members and statements. The error tests
 * compare exact messages, which end in the line and column where scanning or parsing stopped. The
 * last two tests feed in extreme input to show that deep nesting ends in a syntax error and that
 * cast backtracking finishes.
 */
#include "engine/script/java/java_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace velk::java {
namespace {

// Renders each token as kind:text@line:column followed by a space, so every expected string ends
// with a space.
std::string describe(const std::vector<Token>& tokens) {
    std::string out;
    for (const Token& t : tokens) {
        out += std::format("{}:{}@{}:{} ", tokenKindName(t.kind), t.text, t.line, t.column);
    }
    return out;
}

// Columns are 1-based, and the eof token sits one column past the last character ("a >>>= b" has
// eof at 1:9). The expectations also fix how non-ASCII text advances the column: the token after
// the two-byte é is one column further on, and after the four-byte emoji it is two columns
// further.
TEST(JavaTokenizer, KindsTextsAndPositions) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"a >>>= b", "id:a@1:1 symbol:>>>=@1:3 id:b@1:8 eof:<eof>@1:9 "},
        {"x>>>y", "id:x@1:1 symbol:>>>@1:2 id:y@1:5 eof:<eof>@1:6 "},
        {"i++ + ++j", "id:i@1:1 symbol:++@1:2 symbol:+@1:5 symbol:++@1:7 id:j@1:9 eof:<eof>@1:10 "},
        {"1 1. 1.5 .5 2e-3 5f 0x1F 1.5d", "number:1@1:1 number:1.@1:3 number:1.5@1:6 number:.5@1:10 "
                                          "number:2e-3@1:13 number:5f@1:18 number:0x1F@1:21 number:1.5d@1:26 "
                                          "eof:<eof>@1:30 "},
        {"-1", "symbol:-@1:1 number:1@1:2 eof:<eof>@1:3 "},
        {"2e", "number:2@1:1 id:e@1:2 eof:<eof>@1:3 "},
        {"a.b", "id:a@1:1 symbol:.@1:2 id:b@1:3 eof:<eof>@1:4 "},
        {"cars.street.x:0x2ar Cars:0X1Fr", "resource:cars.street.x:0x2ar@1:1 resource:Cars:0X1Fr@1:21 eof:<eof>@1:31 "},
        {"a:0x2arx", "id:a@1:1 symbol::@1:2 number:0x2a@1:3 id:rx@1:7 eof:<eof>@1:9 "},
        {"\"a\\\"b\" 'c'", "string:\"a\\\"b\"@1:1 string:'c'@1:8 eof:<eof>@1:11 "},
        {"// c\n/* x\n y */ $a_1", "id:$a_1@3:7 eof:<eof>@3:11 "},
        {"\"\u00e9\" z", "string:\"\u00e9\"@1:1 id:z@1:5 eof:<eof>@1:6 "},
        {"\"\U0001F600\" z", "string:\"\U0001F600\"@1:1 id:z@1:6 eof:<eof>@1:7 "},
        {"", "eof:<eof>@1:1 "},
    };
    for (const auto& c : cases) {
        auto tokens = tokenize(c.source);
        // ASSERT stops at the first source that fails to tokenize. The streamed message, which
        // calls error(), is evaluated only when the assertion fails.
        ASSERT_TRUE(tokens.has_value()) << c.source << ": " << tokens.error().message();
        EXPECT_EQ(describe(*tokens), c.expected) << c.source;
    }
}

TEST(JavaTokenizer, Failures) {
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"a /* never", "Unclosed comment at 1:3"},
        {"x\n  \"abc", "Unclosed string at 2:3"},
        {"'a\\'", "Unclosed string at 1:1"},
        {"a # b", "Unexpected character \"#\" at 1:3"},
        {"a\n\\", "Unexpected character \"\\\\\" at 2:1"},
        {"@", "Unexpected character \"@\" at 1:1"},
        {"a\x01", "Unexpected character \"\\u0001\" at 1:2"},
        {"\u00e9", "Unexpected character \"\u00e9\" at 1:1"},
    };
    for (const auto& c : cases) {
        auto tokens = tokenize(c.source);
        ASSERT_FALSE(tokens.has_value()) << c.source;
        EXPECT_EQ(tokens.error().message(), c.message) << c.source;
    }
}

// A compact rendering of expression records, to check the tree's shape.
std::string show(const SyntaxExpr& e) {
    // Absent children print as '-'. Instanceof prints its right node's text, which the parser
    // fills with the tested type.
    auto sub = [](const std::unique_ptr<SyntaxExpr>& p) { return p ? show(*p) : std::string("-"); };
    std::string args;
    for (const auto& a : e.args) args += " " + show(*a);
    switch (e.kind) {
        case SyntaxExprKind::Literal:
        case SyntaxExprKind::Name:
        case SyntaxExprKind::This:
        case SyntaxExprKind::Super: return e.text;
        case SyntaxExprKind::Member: return "(. " + sub(e.left) + " " + e.text + ")";
        case SyntaxExprKind::Call: return "(call " + sub(e.left) + args + ")";
        case SyntaxExprKind::Index: return "([] " + sub(e.left) + " " + sub(e.right) + ")";
        case SyntaxExprKind::Postfix: return "(post" + e.text + " " + sub(e.left) + ")";
        case SyntaxExprKind::Unary: return "(" + e.text + " " + sub(e.left) + ")";
        case SyntaxExprKind::Cast: return "(cast " + e.text + " " + sub(e.left) + ")";
        case SyntaxExprKind::Paren: return "(paren " + sub(e.left) + ")";
        case SyntaxExprKind::New: return "(new " + e.text + args + ")";
        case SyntaxExprKind::NewArray: return "(newarray " + e.text + " " + sub(e.right) + ")";
        case SyntaxExprKind::Ternary: return "(? " + sub(e.left) + " " + sub(e.right) + " " + sub(e.third) + ")";
        case SyntaxExprKind::Instanceof: return "(instanceof " + sub(e.left) + " " + e.right->text + ")";
        case SyntaxExprKind::Assign:
        case SyntaxExprKind::Binary: return "(" + e.text + " " + sub(e.left) + " " + sub(e.right) + ")";
    }
    return "?";
}

// Wraps the statements as the body of method m in class T, so they form the Block at
// classes[0].members[0].body.
Result<ParsedProgram> parseBody(const std::string& body) { return parseJava("class T { void m() { " + body + " } }"); }

// The cases pin down precedence, associativity and the choice between cast and parentheses: (a) -
// b and (a) + b read as casts of a signed operand, while (a) * b, (a).b and (a < b) fall back to
// parentheses.
TEST(JavaParser, ExpressionShapes) {
    const struct {
        const char* statement;
        const char* tree;
    } cases[] = {
        {"a = b = c;", "(= a (= b c))"},
        {"a += b * c + d;", "(+= a (+ (* b c) d))"},
        {"x = a || b && c | d ^ e & f == g < h << i + j * k;",
         "(= x (|| a (&& b (| c (^ d (& e (== f (< g (<< h (+ i (* j k)))))))))))"},
        {"x = a - b - c;", "(= x (- (- a b) c))"},
        {"x = a ? b : c ? d : e;", "(= x (? a b (? c d e)))"},
        {"x = new int[3][4];", "(= x ([] (newarray int 3) 4))"},
        {"x = (a) - b;", "(= x (cast a (- b)))"},
        {"x = (a) + b;", "(= x (cast a (+ b)))"},
        {"(a);", "(paren a)"},
        {"x = (a).b;", "(= x (. (paren a) b))"},
        {"x = (int) 3.9;", "(= x (cast int 3.9))"},
        {"x = (java.lang.String[]) y;", "(= x (cast java.lang.String[] y))"},
        {"x = (a < b);", "(= x (paren (< a b)))"},
        {"x = (a) * b;", "(= x (* (paren a) b))"},
        {"f((a));", "(call f (paren a))"},
        {"this.a.b(1, \"s\")[2]++;", "(post++ ([] (call (. (. this a) b) 1 \"s\") 2))"},
        {"super.m();", "(call (. super m))"},
        {"x = -a.b;", "(= x (- (. a b)))"},
        {"x = !a instanceof B;", "(= x (instanceof (! a) B))"},
        {"x = a instanceof java.game.B == c;", "(= x (== (instanceof a java.game.B) c))"},
        {"x = new java.game.Car(1, y);", "(= x (new java.game.Car 1 y))"},
        {"x = p:0x1r;", "(= x p:0x1r)"},
    };
    for (const auto& c : cases) {
        auto program = parseBody(c.statement);
        ASSERT_TRUE(program.has_value()) << c.statement << ": " << program.error().message();
        const SyntaxStmt& block = *program->classes[0].members[0].body;
        // Each case must come out as exactly one expression statement, so a split or a reading as
        // a declaration fails here.
        ASSERT_EQ(block.items.size(), 1u) << c.statement;
        ASSERT_EQ(block.items[0]->kind, SyntaxStmtKind::Expr) << c.statement;
        EXPECT_EQ(show(*block.items[0]->expr), c.tree) << c.statement;
    }
}

// Covers a package, a wildcard import and a prefixed import, one class with every kind of member,
// and an interface.
TEST(JavaParser, ProgramStructure) {
    auto program = parseJava(R"(package java.game;
import java.util.*;
import sl:scripts.Text;
public abstract class Car extends java.game.Vehicle implements A, java.io.B {
    static final int MAX = 3, grid[] = null;
    String name;
    ;
    public Car(int a, String[] b) { super(a); }
    native int speed(float f)[];
    abstract void go();
}
interface I { void run(); }
)");
    ASSERT_TRUE(program.has_value()) << program.error().message();
    EXPECT_EQ(program->packageName, "java.game");
    EXPECT_EQ(program->imports, (std::vector<std::string>{"java.util.*", "sl:scripts.Text"}));
    ASSERT_EQ(program->classes.size(), 2u);
    const SyntaxClass& car = program->classes[0];
    EXPECT_EQ(car.fullName, "java.game.Car");
    EXPECT_EQ(car.parent, "java.game.Vehicle");
    EXPECT_EQ(car.interfaces, (std::vector<std::string>{"A", "java.io.B"}));
    EXPECT_EQ(car.flags, kPublic | kAbstract);
    // Six members: MAX and grid from one field line, then name, the constructor, speed and go; the
    // stray ';' adds none.
    ASSERT_EQ(car.members.size(), 6u);
    EXPECT_EQ(car.members[0].name, "MAX");
    EXPECT_EQ(car.members[0].type, "int");
    EXPECT_EQ(car.members[0].flags, kStatic | kFinal);
    EXPECT_EQ(car.members[1].name, "grid");
    // The brackets after grid turn the shared base type int into int[].
    EXPECT_EQ(car.members[1].type, "int[]");
    EXPECT_TRUE(car.members[1].initial);
    EXPECT_EQ(car.members[2].name, "name");
    const SyntaxMember& constructor = car.members[3];
    EXPECT_TRUE(constructor.constructor);
    EXPECT_EQ(constructor.name, "Car");
    EXPECT_EQ(constructor.type, "void");
    ASSERT_EQ(constructor.params.size(), 2u);
    EXPECT_EQ(constructor.params[1].type, "String[]");
    EXPECT_EQ(constructor.token.line, 8);
    // The brackets after speed's parameter list extend its return type; being native and ending in
    // ';', it has no body.
    EXPECT_EQ(car.members[4].type, "int[]");
    EXPECT_FALSE(car.members[4].body);
    EXPECT_EQ(car.members[4].flags, kNative);
    EXPECT_TRUE(program->classes[1].isInterface);
    EXPECT_EQ(program->classes[1].fullName, "java.game.I");
}

// Ten statements: two declarations, an array-typed local, three forms of for, do-while, switch, an
// if-else chain and return.
TEST(JavaParser, Statements) {
    auto program = parseBody(R"(
        final int a = 1, b[];
        java.game.Car c;
        int[] d = x;
        for (int i = 0, j; i < 3; i++, j--) ;
        for (i = 0, j = 1; ; ) break;
        for (;;) continue;
        do x++; while (x < 3);
        switch (x) { case 1: case 2: y(); break; default: z(); }
        if (a) b(); else if (c) d(); else { }
        return;
    )");
    ASSERT_TRUE(program.has_value()) << program.error().message();
    const auto& items = program->classes[0].members[0].body->items;
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0]->kind, SyntaxStmtKind::Local);
    ASSERT_EQ(items[0]->declarations.size(), 2u);
    EXPECT_EQ(items[0]->declarations[0].flags, kFinal);
    EXPECT_EQ(items[0]->declarations[1].type, "int[]");
    EXPECT_EQ(items[1]->declarations[0].type, "java.game.Car");
    EXPECT_EQ(items[2]->declarations[0].type, "int[]");
    EXPECT_EQ(items[3]->kind, SyntaxStmtKind::For);
    EXPECT_EQ(items[3]->init->kind, SyntaxStmtKind::Local);
    // The update list i++, j-- gives two expressions.
    EXPECT_EQ(items[3]->exprs.size(), 2u);
    EXPECT_EQ(items[3]->body->kind, SyntaxStmtKind::Empty);
    EXPECT_EQ(items[4]->init->kind, SyntaxStmtKind::Exprs);
    EXPECT_EQ(items[4]->init->exprs.size(), 2u);
    EXPECT_FALSE(items[4]->expr);
    EXPECT_EQ(items[6]->kind, SyntaxStmtKind::Do);
    // case 1 and case 2 form separate groups. The first is empty, the second holds y() and break,
    // and the default group has no value.
    ASSERT_EQ(items[7]->cases.size(), 3u);
    EXPECT_TRUE(items[7]->cases[0].items.empty());
    EXPECT_EQ(items[7]->cases[1].items.size(), 2u);
    EXPECT_FALSE(items[7]->cases[2].value);
    // An else if is an If statement nested as the else body.
    EXPECT_EQ(items[8]->elseBody->kind, SyntaxStmtKind::If);
    EXPECT_EQ(items[9]->kind, SyntaxStmtKind::Return);
    EXPECT_FALSE(items[9]->expr);
}

// Each message ends with the position of the token where parsing stopped; for the empty source and
// for 'package a;' that is the end token, at columns 1 and 11. throw and try are not statements,
// so they are read as names and the next token fails the expected ';'.
TEST(JavaParser, ErrorsWithPositions) {
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"", "No classes declared at 1:1"},
        {"package a;", "No classes declared at 1:11"},
        {"class T { void m() { throw new X(); } }", "Expected ;, got new at 1:28"},
        {"class T { void m() { try { } } }", "Expected ;, got { at 1:26"},
        {"class T { class U { } }", "Expected identifier, got class at 1:11"},
        {"interface I extends A, B { }", "Expected {, got , at 1:22"},
        {"class T {", "Unclosed class at 1:10"},
        {"class T { void m() { ", "Unclosed block at 1:22"},
        {"enum E { }", "Expected class or interface at 1:1"},
        {"class T { int x = y = 1; }", "Expected ;, got = at 1:21"},
        {"class T { void m() { x = new int; } }", "Expected new type constructor or array size at 1:33"},
        {"class T { void m() { x = ; } }", "Unexpected expression token ; at 1:26"},
        {"class T { void m() { x = 1 } }", "Expected ;, got } at 1:28"},
        {"class T { void m() { int if = 1; } }", "Unexpected expression token int at 1:22"},
        {"class T { void m() { do x(); } }", "Expected while, got } at 1:30"},
        {"class T { void m() { switch (x) { y(); } } }", "Expected default, got y at 1:35"},
        {"class T { void m() { a. } }", "Expected identifier, got } at 1:25"},
        {"class T { void m(int) {} }", "Expected identifier, got ) at 1:21"},
        {"import a.; class T {}", "Expected identifier, got ; at 1:10"},
        {"class T { int x = \"a }", "Unclosed string at 1:19"},
    };
    for (const auto& c : cases) {
        auto program = parseJava(c.source);
        ASSERT_FALSE(program.has_value()) << c.source;
        EXPECT_EQ(program.error().message(), c.message) << c.source;
    }
}

// 5000 copies of each opener go far past kMaxSyntaxDepth, through parentheses, unary operators,
// index suffixes, blocks and if statements. The input is left unclosed, so the depth limit must be
// reached before the end of input. 60 balanced parentheses stay under the limit and parse.
TEST(JavaParser, DeepNestingIsASyntaxError) {
    for (const char* open : {"(", "-", "a[", "!(", "{", "if (a) "}) {
        std::string body;
        for (int i = 0; i < 5000; ++i) body += open;
        // Blocks and if openers are statements; the other openers need 'x = ' in front to sit
        // inside an expression.
        const bool statement = open[0] == '{' || open[0] == 'i';
        auto program = parseJava(std::string("class T { void m() { ") + (statement ? "" : "x = ") + body);
        ASSERT_FALSE(program.has_value());
        EXPECT_TRUE(program.error().message().starts_with("Nesting too deep at 1:")) << program.error().message();
    }
    std::string nested = "x = ";
    for (int i = 0; i < 60; ++i) nested += "(";
    nested += "1";
    for (int i = 0; i < 60; ++i) nested += ")";
    EXPECT_TRUE(parseBody(nested + ";").has_value());
}

TEST(JavaParser, CastBacktrackingStaysLinear) {
    // Every "(a)" first tries a cast and falls back; a long chain must not
    // re-parse its suffix exponentially often.
    std::string chain;
    // Only failure and termination are checked for this chain, not which message it ends with.
    for (int i = 0; i < 150; ++i) chain += "(a)-";
    auto program = parseBody("x = " + chain + ";");
    ASSERT_FALSE(program.has_value());
    std::string calls;
    for (int i = 0; i < 150; ++i) calls += "(a)";
    // This chain parses. The final (b) cannot be a cast because ';' follows it, so it becomes a
    // parenthesized name, and each earlier (a) then reads as a cast of what follows.
    EXPECT_TRUE(parseBody("x = " + calls + "(b) ;").has_value());
}

}  // namespace
}  // namespace velk::java
