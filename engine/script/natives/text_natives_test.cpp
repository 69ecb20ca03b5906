/*
 * Tests the text natives through a NativeHarness whose registry the fixture fills in SetUp. Each
 * test compares describe() strings such as "int 3", "String abc" or "error: ..." with expected
 * values. The tests are table-driven and give each native its edge cases: receivers that are not
 * text, counting in UTF-16 units, wrap-around, and malformed or hostile input. Short helpers build
 * int, text and null String values, which keeps the tables to one row per case.
 */
#include "engine/script/natives/text_natives.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/script/natives/native_test_harness.h"

namespace velk::script {
namespace {

using testing::describe;
using testing::NativeHarness;

JavaValue i(std::int32_t value) { return JavaValue::integer(value); }
JavaValue t(std::string text) { return JavaValue::text(std::move(text)); }
JavaValue nullText() { return JavaValue::null(java::builtins().stringType); }

class TextNatives : public ::testing::Test {
protected:
    // Asserting here stops the test when registration fails, so no case runs against a registry
    // that is only partly filled.
    void SetUp() override { ASSERT_TRUE(registerTextNatives(h.natives, h.environment)); }
    // The call always goes to java.lang.String, whatever the receiver holds, so receivers that are
    // not text still reach the wrapper's check.
    Result<JavaValue> on(const JavaValue& text, std::string_view method, std::vector<JavaValue> arguments = {}) {
        return h.callOn(text, "java.lang.String", method, std::move(arguments));
    }
    NativeHarness h;
};

TEST_F(TextNatives, ReceiverMustBeText) {
    // Three kinds of receiver are tried: a null String, an int, and a class value named String.
    // Each must fail before any body runs.
    for (const JavaValue& receiver : {nullText(), i(5), JavaValue::classValue(java::intern("java.lang.String"))}) {
        EXPECT_EQ(describe(on(receiver, "length")), "error: Java String receiver is not text");
        EXPECT_EQ(describe(on(receiver, "append", {i(65)})), "error: Java String receiver is not text");
    }
}

TEST_F(TextNatives, LengthCountsUtf16CodeUnits) {
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"abc", 3}, {"\u00e9t\u00e9", 3}, {"\u20ac", 1}, {"a\U0001F600", 3},
    };
    for (const auto& [text, length] : cases) {
        EXPECT_EQ(describe(on(t(text), "length")), "int " + std::to_string(length)) << text;
    }
}

TEST_F(TextNatives, Append) {
    struct Case {
        std::string text;
        JavaValue code;
        std::string expected;
    };
    const std::string loneHigh = "\xED\xA0\xBD";  // U+D83D on its own, in its three-byte form
    // The cases cover backspace on empty text, on a two-byte character and on half of a pair. They
    // also cover code 0 kept as an embedded NUL, the top code 65535, and the rejected codes 65536,
    // -1 and 65.5.
    const Case cases[] = {
        {"", i(8), "String "},
        {"ab", i(8), "String a"},
        {"a\u00e9", i(8), "String a"},
        {"ab", i(65), "String abA"},
        {"", i(0x20AC), "String \u20ac"},
        {"", i(0), std::string("String \0", 8)},
        {"x", i(65535), "String x\uffff"},
        // Code 8 removes one code unit: half of a pair stays behind.
        {"a\U0001F600", i(8), "String a" + loneHigh},
        // The second half of a pair completes the character.
        {"a" + loneHigh, i(0xDE00), "String a\U0001F600"},
        {"a", i(65536), "error: Invalid String character code"},
        {"a", i(-1), "error: Invalid String character code"},
        {"a", JavaValue::number(java::builtins().intType, 65.5), "error: Invalid String character code"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(on(t(c.text), "append", {c.code})), c.expected) << c.text;
    // A string is a value: the receiver is unchanged.
    const JavaValue text = t("ab");
    ASSERT_TRUE(on(text, "append", {i(67)}));
    EXPECT_EQ(text.text(), "ab");
    // A lone surrogate still counts as one code unit, so "a" plus the high half has length 2.
    EXPECT_EQ(describe(on(t("a" + loneHigh), "length")), "int 2");
}

TEST_F(TextNatives, Token) {
    struct Case {
        const char* text;
        JavaValue index;
        JavaValue separators;
        const char* expected;
    };
    // With ",;" as separators, the space stays inside " trail". Adding ' ' to the separators
    // strips it, and then no third token exists.
    const Case cases[] = {
        {"a,b,,c", i(0), t(","), "String a"},
        {"a,b,,c", i(1), t(","), "String b"},
        {"a,b,,c", i(2), t(","), "String c"},
        {"a,b,,c", i(3), t(","), "String null"},
        {"a,b,,c", i(-1), t(","), "String null"},
        {"a,b,,c", JavaValue::number(java::builtins().intType, 1.5), t(","), "String null"},
        {",,lead, trail;;", i(0), t(",;"), "String lead"},
        {",,lead, trail;;", i(1), t(",;"), "String  trail"},
        {",,lead, trail;;", i(1), t(",; "), "String trail"},
        {",,lead, trail;;", i(2), t(",; "), "String null"},
        {"one two", i(0), nullText(), "String one two"},
        {"", i(0), t(","), "String null"},
        {",,,", i(0), t(","), "String null"},
        {"x\u00e9y\u00e9z", i(2), t("\u00e9"), "String z"},
    };
    for (const Case& c : cases) {
        // The index's number is printed so that a failing row can be found.
        EXPECT_EQ(describe(on(t(c.text), "token", {c.index, c.separators})), c.expected)
            << c.text << " " << c.index.number();
    }
}

TEST_F(TextNatives, IntValue) {
    // "4294967297" is 2^32 + 1 and wraps to 1. "--1" and "- 1" give 0 because only one sign is
    // taken and no blank may follow it. "0x" and "0xZ" give 0 because no hex digit follows the
    // prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"42", "int 42"},          {"  -17  ", "int -17"},   {"+5", "int 5"},
        {"0x1F", "int 31"},        {"0X1f", "int 31"},       {"-0x10", "int -16"},
        {"0xffffffff", "int -1"},  {"0x7fffffff", "int 2147483647"},
        {"12abc", "int 12"},       {"1.9", "int 1"},         {"abc", "int 0"},
        {"", "int 0"},             {"   ", "int 0"},        {"0x", "int 0"},
        {"0xZ", "int 0"},          {"--1", "int 0"},         {"- 1", "int 0"},
        {"4294967297", "int 1"},   {"\t\n 7\r", "int 7"},    {"007", "int 7"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(describe(on(t(text), "intValue")), expected) << text;
}

TEST_F(TextNatives, FloatValue) {
    // "0.1" expects the exact double form of the nearest float. "1,5" stops at the comma. "0x10"
    // reads only its leading "0".
    const std::pair<const char*, const char*> cases[] = {
        {"1.5", "float 1.5"},     {" -2.25 ", "float -2.25"}, {"3.5abc", "float 3.5"},
        {"1e3", "float 1000"},    {"2.5E-1x", "float 0.25"},  {"1e", "float 1"},
        {"1e+", "float 1"},       {".5", "float 0.5"},        {"5.", "float 5"},
        {"+7", "float 7"},        {"1,5", "float 1"},         {"abc", "float 0"},
        {"-", "float 0"},         {".", "float 0"},           {"", "float 0"},
        {"0x10", "float 0"},      {"0.1", "float 0.10000000149011612"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(describe(on(t(text), "floatValue")), expected) << text;
}

TEST_F(TextNatives, GetAsciiAndFinalize) {
    const Result<JavaValue> codes = on(t("A\u00e9\u20ac"), "getASCII");
    ASSERT_TRUE(codes);
    EXPECT_EQ(codes->type()->text, "int[]");
    ASSERT_NE(codes->array(), nullptr);
    std::vector<double> numbers;
    for (const JavaValue& item : codes->array()->items) numbers.push_back(item.number());
    EXPECT_EQ(numbers, (std::vector<double>{65, 0xE9, 0xAC}));
    const Result<JavaValue> finalized = on(t("x"), "finalize");
    ASSERT_TRUE(finalized);
    EXPECT_EQ(finalized->kind(), java::PayloadKind::Void);
}

TEST_F(TextNatives, IntegerTexts) {
    // INT32_MIN is written as -2147483647 - 1 because the literal 2147483648 would not fit an int
    // before the minus applied.
    const std::tuple<const char*, std::int32_t, const char*> cases[] = {
        {"toHexString", 255, "String ff"},
        {"toHexString", 0, "String 0"},
        {"toHexString", -1, "String ffffffff"},
        {"toHexString", -256, "String ffffff00"},
        {"toHexString", -2147483647 - 1, "String 80000000"},
        {"toString", -5, "String -5"},
        {"toString", 2147483647, "String 2147483647"},
    };
    for (const auto& [method, value, expected] : cases) {
        EXPECT_EQ(describe(h.call("java.lang.Integer", method, {i(value)})), expected) << method << " " << value;
    }
}

TEST_F(TextNatives, FloatToString) {
    struct Case {
        float value;
        JavaValue format;
        std::string expected;
    };
    const Case cases[] = {
        {1.5f, t("%6.2f%%"), "String   1.50%"},
        {1.5f, nullText(), "String 1.500000"},
        {1.5f, t("%f"), "String 1.500000"},
        {-1.5f, t("%10f"), "String  -1.500000"},
        {1.5f, t("%3f"), "String 1.500000"},
        {3.14159f, t("v=%.2f!"), "String v=3.14!"},
        {2.5f, t("%.0f"), "String 2"},
        {2.75f, t("%.f"), "String 3"},
        {1.5f, t("%5.1f|%.3f"), "String   1.5|1.500"},
        {0.1f, t("%.25f"), "String 0.10000000149011611938"},
        {1.5f, t("%d %s 100%"), "String %d %s 100%"},
        {1.5f, t("%%f"), "String %f"},
        {1.5f, t(""), "String "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(h.call("java.lang.Float", "toString", {JavaValue::floating(c.value), c.format})),
                  c.expected)
            << c.format.isText();
    }
    // Infinities and NaN fail even with a valid format.
    for (float bad : {INFINITY, -INFINITY, NAN}) {
        EXPECT_EQ(describe(h.call("java.lang.Float", "toString", {JavaValue::floating(bad), t("%f")})),
                  "error: Invalid formatted float");
    }
    // A width beyond the field limit is cut to it rather than filled.
    const Result<JavaValue> wide = h.call("java.lang.Float", "toString", {JavaValue::floating(1), t("%99999999999f")});
    ASSERT_TRUE(wide);
    // The size is exactly 1024 because " 1.000000" is shorter than the field and spaces fill the
    // rest.
    EXPECT_EQ(wide->text().size(), 1024u);
    EXPECT_TRUE(wide->text().ends_with(" 1.000000"));
}

}  // namespace
}  // namespace velk::script
