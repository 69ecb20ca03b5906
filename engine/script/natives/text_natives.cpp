/*
 * Implements the script natives of java.lang.String, java.lang.Integer and java.lang.Float, and
 * the plain text helpers behind them. Every String native is registered through one wrapper. The
 * wrapper rejects a receiver that is not text and hands the body the receiver's UTF-8 text. Bodies
 * that change text build a new string and return it with the receiver's type. Lengths, cuts and
 * edits work on UTF-16 code units through toCodeUnits and fromCodeUnits, so positions match what a
 * Java script counts. The parsing and formatting helpers need no runtime, so tests and the fuzz
 * target call them directly.
 */
#include "engine/script/natives/text_natives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <format>

#include "engine/base/ascii.h"
#include "engine/script/natives/native_support.h"

namespace velk::script {

namespace {

// This precision is used when a conversion has no dot. A dot with no digits after it means 0
// places instead.
constexpr int kDefaultPrecision = 6;
// Digits after the dot are clamped as they are read, so "%.25f" formats with 20 places.
constexpr int kMaxPrecision = 20;
// A field wider than this is cut to it: a script's format must not be able
// to ask for gigabytes of blanks.
constexpr std::size_t kMaxWidth = 1024;

// Only the ASCII digits count here. Unlike std::isdigit, the answer does not depend on the locale
// or on a negative char value.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> textToken(std::string_view text, double index, std::string_view separators) {
    // The index must be finite, at least 0 and whole, or there is no token. For example, 1.5 and
    // -1 both give nothing before any splitting happens.
    if (!std::isfinite(index) || index < 0 || std::trunc(index) != index) return std::nullopt;
    const std::vector<char16_t> units = toCodeUnits(text);
    const std::vector<char16_t> cuts = toCodeUnits(separators);
    auto isSeparator = [&](char16_t unit) { return std::ranges::find(cuts, unit) != cuts.end(); };
    // The count is kept as a double so that it compares with the index as given, with no
    // conversion of a huge index to an integer.
    double current = 0;
    std::size_t at = 0;
    while (at < units.size()) {
        while (at < units.size() && isSeparator(units[at])) ++at;
        // Trailing separators end the scan without producing an empty token, so ",,," has no token
        // 0.
        if (at == units.size()) break;
        std::size_t end = at;
        while (end < units.size() && !isSeparator(units[end])) ++end;
        if (current == index) return fromCodeUnits(std::vector<char16_t>(units.begin() + at, units.begin() + end));
        ++current;
        at = end;
    }
    return std::nullopt;
}

// The text is trimmed and then read as: one optional sign, an optional "0x" or "0X", then digits
// until the first character that is not valid in the base. For example, "12abc" gives 12 and "1.9"
// gives 1. A blank after the sign stops the read, so "- 1" gives 0, and "0x" with no digits also
// gives 0.
std::int32_t textIntValue(std::string_view text) {
    std::string_view s = trimAsciiSpace(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::uint32_t base = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // Digits beyond 32 bits wrap, as every int does.
    std::uint32_t value = 0;
    for (char c : s) {
        const int digit = hexDigitValue(c);
        // hexDigitValue also accepts letters, so in base 10 it is this base check that stops the
        // read at 'a'.
        if (digit < 0 || std::uint32_t(digit) >= base) break;
        // Unsigned arithmetic wraps modulo 2^32, so "4294967297" reads as 1.
        value = value * base + std::uint32_t(digit);
    }
    // The value is negated in unsigned form and then cast, which gives two's complement. For
    // example, "-0x10" becomes 0xFFFFFFF0, which reads as -16, and "0xffffffff" reads as -1.
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

// The code finds the longest prefix of the form sign, digits, optional '.' and digits, optional
// exponent. Only that prefix reaches strtod, so strtod never reads a hexadecimal or named form.
// For example, "0x10" stops after "0" and gives 0.
float textFloatValue(std::string_view text) {
    const std::string_view s = trimAsciiSpace(text);
    std::size_t at = 0;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    std::size_t digits = 0;
    while (at < s.size() && isDigit(s[at])) ++at, ++digits;
    if (at < s.size() && s[at] == '.') {
        ++at;
        while (at < s.size() && isDigit(s[at])) ++at, ++digits;
    }
    // A sign alone or a lone "." with no digit on either side gives 0.
    if (digits == 0) return 0;
    // An exponent counts only when it has digits.
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < s.size() && (s[exponent] == '+' || s[exponent] == '-')) ++exponent;
        // An 'e' with no exponent digits is left out of the number, so "1e" and "1e+" both read as
        // 1.
        if (exponent < s.size() && isDigit(s[exponent])) {
            while (exponent < s.size() && isDigit(s[exponent])) ++exponent;
            at = exponent;
        }
    }
    const std::string number(s.substr(0, at));
    // The prefix is parsed as a double and then narrowed to float. For example, "0.1" becomes the
    // float nearest to 0.1.
    return static_cast<float>(std::strtod(number.c_str(), nullptr));
}

Result<std::string> formatFloat(double value, std::string_view format) {
    // This check happens before the scan, so a non-finite value fails even when the format has no
    // conversion at all.
    if (!std::isfinite(value)) return fail("Invalid formatted float");
    std::string out;
    std::size_t at = 0;
    while (at < format.size()) {
        const char c = format[at];
        if (c != '%') {
            out += c;
            ++at;
            continue;
        }
        // Both characters are consumed, so "%%f" gives the literal text "%f" and not a number.
        if (at + 1 < format.size() && format[at + 1] == '%') {
            out += '%';
            at += 2;
            continue;
        }
        // "%{width}.{precision}f", both parts optional.
        std::size_t scan = at + 1;
        std::size_t width = 0;
        while (scan < format.size() && isDigit(format[scan])) {
            // The width is clamped at every digit, so a long run of digits cannot overflow. For
            // example, "%99999999999f" ends at 1024.
            width = std::min(kMaxWidth, width * 10 + std::size_t(format[scan] - '0'));
            ++scan;
        }
        int precision = kDefaultPrecision;
        if (scan < format.size() && format[scan] == '.') {
            ++scan;
            // A dot resets the precision to 0, so "%.f" means no places: 2.75 gives "3".
            precision = 0;
            while (scan < format.size() && isDigit(format[scan])) {
                precision = std::min(kMaxPrecision, precision * 10 + (format[scan] - '0'));
                ++scan;
            }
        }
        // std::format rounds the value, and spaces pad the result on the left up to the width. A
        // number longer than the width is never cut: "%3f" of 1.5 gives "1.500000".
        if (scan < format.size() && format[scan] == 'f') {
            const std::string number = std::format("{:.{}f}", value, precision);
            if (number.size() < width) out.append(width - number.size(), ' ');
            out += number;
            at = scan + 1;
        } else {
            // Only the '%' is emitted here. Scanning resumes just after it, so any width digits,
            // dot or letter are copied as plain text. For example, "%d" and a trailing "%" stay as
            // written.
            out += '%';  // not a conversion: the text stays as written
            ++at;
        }
    }
    return out;
}

Result<void> registerTextNatives(NativeRegistry& natives, NativeEnvironment&) {
    constexpr std::string_view kString = "java.lang.String";
    // Every String method first checks that it was called on a text.
    auto add = [&](std::string_view method, std::vector<std::string_view> types,
                   std::function<HostResult(const std::string&, NativeCall&)> body) {
        // Each registered native holds its own copy of the body, so the loop's temporaries are not
        // referenced after registration.
        return natives.registerNative(kString, method, std::move(types), [body](NativeCall& call) {
            if (!call.receiver.isText()) return failure("Java String receiver is not text");
            return body(call.receiver.text(), call);
        });
    };
    TRY(add("length", {}, [](const std::string& text, NativeCall&) {
        // The length is the count of UTF-16 code units, so a character outside the Basic
        // Multilingual Plane counts as 2.
        return HostResult::value(JavaValue::integer(std::int32_t(toCodeUnits(text).size())));
    }));
    TRY(add("append", {"int"}, [](const std::string& text, NativeCall& call) {
        const std::optional<double> code = wholeArgument(call.arguments[0]);
        // The code must be a whole number from 0 to 0xFFFF, exactly one UTF-16 unit. For example,
        // 65536, -1 and 65.5 are all rejected.
        if (!code || *code < 0 || *code > 0xFFFF) return failure("Invalid String character code");
        std::string changed;
        // Code 8 works as a backspace and drops the last code unit. From "a" followed by a
        // surrogate pair, only the low half goes. An empty text stays empty.
        if (*code == 8) {
            std::vector<char16_t> units = toCodeUnits(text);
            if (!units.empty()) units.pop_back();
            changed = fromCodeUnits(units);
        } else {
            changed = text;
            appendCodeUnit(changed, char16_t(*code));
        }
        return HostResult::value(JavaValue::text(std::move(changed), call.receiver.type()));
    }));
    TRY(add("token", {"int", "String"}, [](const std::string& text, NativeCall& call) {
        const std::optional<double> index = wholeArgument(call.arguments[0]);
        std::optional<std::string> token =
            index ? textToken(text, *index, textArgument(call.arguments[1])) : std::nullopt;
        // A missing token is a null of type String, not an error.
        if (!token) return HostResult::value(JavaValue::null(java::builtins().stringType));
        return HostResult::value(JavaValue::text(std::move(*token)));
    }));
    TRY(add("intValue", {}, [](const std::string& text, NativeCall&) {
        return HostResult::value(JavaValue::integer(textIntValue(text)));
    }));
    TRY(add("floatValue", {}, [](const std::string& text, NativeCall&) {
        return HostResult::value(JavaValue::floating(textFloatValue(text)));
    }));
    TRY(add("getASCII", {}, [](const std::string& text, NativeCall&) {
        auto* array = new java::JavaArray;
        // Each code unit keeps only its low 8 bits, so U+20AC gives 0xAC.
        for (char16_t unit : toCodeUnits(text)) array->items.push_back(JavaValue::integer(unit & 0xFF));
        return HostResult::value(JavaValue::cell(java::intern("int[]"), java::PayloadKind::Array, array));
    }));
    TRY(add("finalize", {}, [](const std::string&, NativeCall&) { return voidResult(); }));

    TRY(natives.registerNative("java.lang.Integer", "toHexString", {"int"}, [](NativeCall& call) {
        // The value goes through toInt32 and is then reinterpreted as unsigned, so a negative
        // number prints as eight hex digits: -256 gives "ffffff00".
        const auto bits = static_cast<std::uint32_t>(java::toInt32(numberArgument(call.arguments[0])));
        return HostResult::value(JavaValue::text(std::format("{:x}", bits)));
    }));
    TRY(natives.registerNative("java.lang.Integer", "toString", {"int"}, [](NativeCall& call) {
        return HostResult::value(JavaValue::text(std::to_string(java::toInt32(numberArgument(call.arguments[0])))));
    }));
    TRY(natives.registerNative("java.lang.Float", "toString", {"float", "String"}, [](NativeCall& call) {
        const JavaValue& format = call.arguments[1];
        Result<std::string> text =
            formatFloat(numberArgument(call.arguments[0]), format.isText() ? std::string_view(format.text()) : "%f");
        if (!text) return HostResult::error(std::move(text).error());
        return HostResult::value(JavaValue::text(std::move(*text)));
    }));
    return {};
}

}  // namespace velk::script
