/*
 * Pins the ASCII helpers: only A–Z fold, the six control spaces trim, and hex digits of either
 * case map to their values, while bytes outside ASCII stay as they are.
 */
#include "engine/base/ascii.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(Ascii, LowerCasesOnlyAsciiLettersAndComparesThatWay) {
    // @, [, ` and { sit just outside the letter ranges and must not change.
    EXPECT_EQ(asciiLower("Cars/RACERS/Ümlaut.RPK@[`{"), "cars/racers/Ümlaut.rpk@[`{");
    // The explicit length keeps the embedded NUL in the input.
    EXPECT_EQ(asciiLower(std::string_view("A\0Z", 3)), std::string_view("a\0z", 3));
    const struct {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"Save/", "save/", true},     {"NightCurb.EXE", "nightcurb.exe", true}, {"", "", true},
        {"@", "`", false},            {"[", "{", false},                       {"save", "save/", false},
        {"\xC3\x9C", "\xC3\xBC", false},  // Ü and ü differ outside ASCII
    };
    for (const auto& c : cases) EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(Ascii, TrimsTheSixAsciiSpacesAndNothingElse) {
    EXPECT_EQ(trimAsciiSpace(" \t\n\v\f\rkey value\r\n"), "key value");
    EXPECT_EQ(trimAsciiSpace(" \t "), "");
    EXPECT_EQ(trimAsciiSpace("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // no-break space is not ASCII
    EXPECT_EQ(trimAsciiSpace(std::string_view("\0x\0", 3)), std::string_view("\0x\0", 3));
}

TEST(Ascii, HexDigitsOfEitherCaseAndTheirTable) {
    for (int value = 0; value < 16; ++value) {
        const char lower = kLowerHexDigits[value];
        EXPECT_EQ(hexDigitValue(lower), value) << lower;
        // Upper-case digits are built from the lower-case table, so both cases of every digit are
        // checked.
        EXPECT_EQ(hexDigitValue(static_cast<char>(lower >= 'a' ? lower - 'a' + 'A' : lower)), value) << lower;
    }
    // Characters next to each digit and letter range must give -1.
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'}) EXPECT_EQ(hexDigitValue(c), -1) << int(c);
}

}  // namespace
}  // namespace velk
