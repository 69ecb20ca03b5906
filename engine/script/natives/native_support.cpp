/*
 * Helpers shared by the language natives: registering stubs that only log, reading numeric and
 * text arguments, and converting between UTF-8 strings and UTF-16 code units. toCodeUnits decodes
 * byte by byte, turning each undecodable byte into U+FFFD and splitting code points above U+FFFF
 * into surrogate pairs. fromCodeUnits joins adjacent high and low surrogates back into one code
 * point. appendCodeUnit does the same joining incrementally, by looking at the last three bytes
 * already written. Lone surrogates pass through unpaired, so they survive a round trip.
 */
#include "engine/script/natives/native_support.h"

#include <cmath>

#include "engine/base/utf8.h"

namespace velk::script {

// For example, ("a.B", "m", {"int", "float"}) gives "Host stub: a.B.m(int, float)", and an empty
// list gives "a.B.m()".
std::string hostStubMessage(std::string_view className, std::string_view method,
                            const std::vector<std::string_view>& parameterTypes) {
    std::string message = "Host stub: ";
    message += className;
    message += '.';
    message += method;
    message += '(';
    for (std::size_t i = 0; i < parameterTypes.size(); ++i) {
        if (i) message += ", ";
        message += parameterTypes[i];
    }
    message += ')';
    return message;
}

Result<void> registerHostStub(NativeRegistry& natives, NativeEnvironment& environment, std::string_view className,
                              std::string_view method, std::vector<std::string_view> parameterTypes) {
    // The message is built once at registration and moved into the closure, so calls do not
    // rebuild it.
    std::string message = hostStubMessage(className, method, parameterTypes);
    return natives.registerNative(className, method, std::move(parameterTypes),
                                  [&environment, message = std::move(message)](NativeCall&) {
                                      environment.say("native", message);
                                      return voidResult();
                                  });
}

// A number is returned as is; any other payload goes through java::arithmeticNumber.
double numberArgument(const JavaValue& value) {
    if (value.isNumber()) return value.number();
    return java::arithmeticNumber(value);
}

std::optional<double> wholeArgument(const JavaValue& value) {
    if (!value.isNumber()) return std::nullopt;
    const double number = value.number();
    // For example, 3.0 gives 3, while 2.5, infinity and NaN give nothing.
    if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
    return number;
}

// Null and non-text values both read as the empty string.
std::string textArgument(const JavaValue& value) { return value.isText() ? value.text() : std::string(); }

namespace {

// Emitted once for each byte that does not start a complete sequence.
constexpr char16_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// For example, U+1F600 minus 0x10000 is 0xF600, giving the high unit 0xD800+0x3D=0xD83D and the
// low unit 0xDC00+0x200=0xDE00. A three-byte sequence that encodes a surrogate decodes to a single
// unit unchanged.
std::vector<char16_t> toCodeUnits(std::string_view text) {
    std::vector<char16_t> units;
    // Each byte yields at most one unit, and four-byte sequences yield two, so the byte count
    // bounds the result.
    units.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte's high bits; a continuation byte or a lead of 0xF8
        // and above gets length 0.
        std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                           : (lead & 0xF8) == 0xF0 ? 4 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // A sequence cut off by the end of the text is invalid.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            // Every trailing byte must have the form 10xxxxxx; bits shifted in before a failure
            // are discarded along with c.
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            units.push_back(kReplacement);
            // Only one byte is skipped, so the next byte is tried again as a lead.
            ++i;
            continue;
        }
        i += length;
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(char16_t(0xD800 + (c >> 10)));
            units.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(char16_t(c));
        }
    }
    return units;
}

std::string fromCodeUnits(const std::vector<char16_t>& units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            // For example, D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            // Unpaired surrogates and all other units are encoded on their own.
            appendUtf8(out, unit);
        }
    }
    return out;
}

void appendCodeUnit(std::string& text, char16_t unit) {
    // A low surrogate after a lone high surrogate completes its code point.
    if (isLowSurrogate(unit) && text.size() >= 3) {
        const auto b0 = static_cast<unsigned char>(text[text.size() - 3]);
        const auto b1 = static_cast<unsigned char>(text[text.size() - 2]);
        const auto b2 = static_cast<unsigned char>(text[text.size() - 1]);
        // The value is assembled before the checks below and used only when they pass.
        const char32_t previous = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        // For example, text ending in ED A0 BD holds 0xD83D; appending 0xDE00 drops those three
        // bytes and writes the four-byte form of U+1F600.
        if ((b0 & 0xF0) == 0xE0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && isHighSurrogate(previous)) {
            text.resize(text.size() - 3);
            appendUtf8(text, 0x10000 + ((previous - 0xD800) << 10) + (unit - 0xDC00));
            return;
        }
    }
    // Any other unit, including a low surrogate with no high one before it, is appended alone.
    appendUtf8(text, unit);
}

}  // namespace velk::script
