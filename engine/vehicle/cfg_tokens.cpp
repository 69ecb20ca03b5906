/*
 * Splits CFG text into numbered lines of tokens and reads those tokens as numbers, 32-bit unsigned
 * values, hexadecimal resource and colour values, vectors and poses. CfgLineReader::next cuts each
 * line at its comment through stripComment, splits the rest at ASCII white space and hands out the
 * first token as the command. The typed readers then parse the argument views, which all point
 * into the text the reader was given. Each reader returns an empty optional for a missing index, a
 * bad character, a non-finite value or an out-of-range integer; none of them fails outright.
 */
#include "engine/vehicle/cfg_tokens.h"

#include <cmath>
#include <cstdlib>

#include "engine/base/ascii.h"

namespace velk::vehicle::cfg {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool hasHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Hexadecimal digits (at least one) to their value, or nothing past 32 bits.
std::optional<std::uint32_t> hexValue32(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        // A negative digit marks a non-hexadecimal character and rejects the whole token.
        const int digit = hexDigitValue(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checked after every digit, so the 64-bit accumulator stays small; nine digits such as
        // 100000000 reach 0x100000000 and are rejected.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// [sign] (digits [. digits] | . digits) [e [sign] digits], nothing else.
bool isDecimalNumber(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t mantissaDigits = 0;
    while (at < text.size() && isDigit(text[at])) ++at, ++mantissaDigits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at])) ++at, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        std::size_t exponentDigits = 0;
        while (at < text.size() && isDigit(text[at])) ++at, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    // Trailing characters reject the token, so "1.5f" and "12abc" are not numbers.
    return at == text.size();
}

}  // namespace

std::optional<double> readNumber(std::string_view token) {
    if (hasHexPrefix(token)) {
        // Accumulated as a double: a long hexadecimal integer is still a
        // number, just an inexact one, until it overflows to infinity.
        const std::string_view digits = token.substr(2);
        // "0x" with no digits is not a number.
        if (digits.empty()) return std::nullopt;
        double value = 0;
        for (char c : digits) {
            const int digit = hexDigitValue(c);
            if (digit < 0) return std::nullopt;
            value = value * 16 + digit;
        }
        // A digit string long enough to pass the double range becomes infinity and is rejected
        // here.
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }
    if (!isDecimalNumber(token)) return std::nullopt;
    // strtod needs a null-terminated string, and a string_view carries no terminator.
    const std::string copy(token);
    // The syntax was already checked, so strtod consumes the whole copy, and "inf" or "nan" cannot
    // reach it; an exponent such as "1e999" yields infinity, which the next line rejects.
    const double value = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> readUnsigned(std::string_view token) {
    const std::optional<double> value = readNumber(token);
    // "3.0" and "0x10" give 3 and 16, while "3.5", "-1" and "4294967296" give nothing.
    if (!value || *value < 0 || *value > 4294967295.0 || std::trunc(*value) != *value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint32_t> readResourceToken(std::string_view token) {
    if (!hasHexPrefix(token)) return std::nullopt;
    std::string_view digits = token.substr(2);
    // Only one trailing "r" is removed: "0x1Fr" gives 0x1F, and "0xr" leaves no digits and gives
    // nothing.
    if (!digits.empty() && (digits.back() == 'r' || digits.back() == 'R')) digits.remove_suffix(1);
    return hexValue32(digits);
}

std::optional<std::uint32_t> readHexColor(std::string_view token) {
    // The prefix is optional, so "FF00FF" and "0xFF00FF" give the same value.
    return hexValue32(hasHexPrefix(token) ? token.substr(2) : token);
}

std::optional<double> numberAt(Args args, std::size_t index) {
    if (index >= args.size()) return std::nullopt;
    return readNumber(args[index]);
}

std::optional<std::uint32_t> unsignedAt(Args args, std::size_t index) {
    if (index >= args.size()) return std::nullopt;
    return readUnsigned(args[index]);
}

std::optional<Vec3> vec3At(Args args, std::size_t index) {
    Vec3 v{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Any of the three arguments that is missing or not a number makes the whole vector fail.
        const std::optional<double> n = numberAt(args, index + i);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    return v;
}

std::optional<Pose> poseAt(Args args, std::size_t index) {
    const std::optional<Vec3> position = vec3At(args, index);
    // A pose takes six consecutive arguments, from index to index + 5.
    const std::optional<Vec3> rotation = vec3At(args, index + 3);
    if (!position || !rotation) return std::nullopt;
    return Pose{*position, *rotation};
}

std::string_view stripComment(std::string_view line) {
    std::size_t cut = line.size();
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The first marker found wins, and nothing quotes it, so a "#" inside a token cuts the
        // line there; a single "/" is kept.
        if (c == '#' || c == ';' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')) {
            cut = i;
            break;
        }
    }
    return trimAsciiSpace(line.substr(0, cut));
}

bool CfgLineReader::next(CfgLine& line) {
    while (!done_) {
        std::size_t end = text_.find('\n', start_);
        // The last line may have no line feed; done_ then stops the loop after it.
        if (end == std::string_view::npos) {
            end = text_.size();
            done_ = true;
        }
        std::string_view raw = text_.substr(start_, end - start_);
        // Drops the carriage return of a CR LF ending.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        start_ = end + 1;
        // Every physical line is counted, the skipped ones too, so the numbers match the text as
        // written.
        ++number_;
        const std::string_view content = stripComment(raw);
        // A line that is kept is trimmed and not empty, so it holds at least one token, and
        // front() below always has an element to read.
        if (content.empty()) continue;

        line.number = number_;
        // The caller may pass the same CfgLine again, so the tokens of the previous line are
        // cleared first.
        line.args.clear();
        std::size_t at = 0;
        while (at < content.size()) {
            while (at < content.size() && isAsciiSpace(content[at])) ++at;
            std::size_t tokenEnd = at;
            while (tokenEnd < content.size() && !isAsciiSpace(content[tokenEnd])) ++tokenEnd;
            if (tokenEnd > at) line.args.push_back(content.substr(at, tokenEnd - at));
            at = tokenEnd;
        }
        // The first token becomes the command and is removed from the arguments, which then start
        // at index 0.
        line.command = line.args.front();
        line.args.erase(line.args.begin());
        return true;
    }
    return false;
}

}  // namespace velk::vehicle::cfg
