// Reading a part's numbers from its Java source: a small token scan that
// finds assignments of constant expressions and a few known calls. The
// source is never run; what is not constant is not read.
#include "engine/vehicle/drivetrain_profile.h"

#include <cmath>

#include "engine/base/ascii.h"
#include "engine/vehicle/cfg_tokens.h"

namespace velk::vehicle {
namespace {

// Text holds a whole quoted string or character literal, quotes included.
enum class TokenKind : std::uint8_t { Name, Number, Text, Symbol };

// `text` views the source string, so tokens are valid only while that string lives.
struct Token {
    TokenKind kind;
    std::string_view text;
};

// Letters, digits, '_' and '$', the characters a Java identifier may use.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Tokens of the source with comments dropped; strings are kept whole.
std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (isAsciiSpace(c)) {
            ++i;
        } else if (s.substr(i, 2) == "//") {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (s.substr(i, 2) == "/*") {
            // An unclosed block comment swallows the rest of the source.
            const std::size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
        } else if (c == '"' || c == '\'') {
            // Scans to the matching quote, stepping over each backslash-escaped character; an
            // unclosed literal runs to the end, and the clamp on the next line keeps `end` inside
            // the text.
            std::size_t end = i + 1;
            while (end < s.size() && s[end] != c) end += s[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, s.size());
            tokens.push_back({TokenKind::Text, s.substr(i, end - i)});
            i = end;
        } else if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]))) {
            std::size_t end = i + 1;
            // Takes letters, digits and dots, plus a sign right after e/E, so "3.9f" and "1e-3"
            // each form one token. In hex 'e' is a digit, so "0x1e+2" stops before the '+'.
            while (end < s.size() && (isNameChar(s[end]) || s[end] == '.' ||
                                      ((s[end] == '+' || s[end] == '-') && (s[end - 1] == 'e' || s[end - 1] == 'E') &&
                                       !(s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X'))))) {
                ++end;
            }
            tokens.push_back({TokenKind::Number, s.substr(i, end - i)});
            i = end;
        } else if (isNameChar(c)) {
            std::size_t end = i;
            while (end < s.size() && isNameChar(s[end])) ++end;
            tokens.push_back({TokenKind::Name, s.substr(i, end - i)});
            i = end;
        } else {
            // Joining these pairs keeps "==" in `gears == 6` from ever looking like an assignment
            // "=".
            static constexpr std::string_view kPairs[] = {"==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "++", "--", "&&", "||"};
            std::size_t length = 1;
            for (std::string_view pair : kPairs) {
                if (s.substr(i, 2) == pair) length = 2;
            }
            tokens.push_back({TokenKind::Symbol, s.substr(i, length)});
            i += length;
        }
    }
    return tokens;
}

// A Java number literal: decimal with an optional type suffix, or hexadecimal.
std::optional<double> numberLiteral(std::string_view text) {
    // Hex literals drop only an L suffix, because f and d are hex digits there.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (text.back() == 'l' || text.back() == 'L') text.remove_suffix(1);
        return cfg::readNumber(text);
    }
    // Drops one Java type suffix: "3.9f" becomes "3.9".
    if (!text.empty() && std::string_view("fFdDlL").find(text.back()) != std::string_view::npos) text.remove_suffix(1);
    return cfg::readNumber(text);
}

// Recursive-descent reader over a token vector it holds by reference. Every reading method takes
// the index by reference and leaves it just past what it consumed.
class Scanner {
public:
    explicit Scanner(const std::vector<Token>& tokens) : tokens_(tokens) {}

    bool is(std::size_t at, std::string_view symbol) const {
        // Text tokens never match, so a quoted "+" is never read as an operator.
        return at < tokens_.size() && tokens_[at].kind != TokenKind::Text && tokens_[at].text == symbol;
    }
    const Token* at(std::size_t index) const { return index < tokens_.size() ? &tokens_[index] : nullptr; }

    // A dotted name from `index`: its text and the index after it.
    std::optional<std::pair<std::string, std::size_t>> dottedName(std::size_t index) const {
        const Token* first = at(index);
        if (!first || first->kind != TokenKind::Name || isDigit(first->text[0])) return std::nullopt;
        std::string name(first->text);
        std::size_t next = index + 1;
        // Joins names across dots, so `wheel.setHub` and `dynodata.bore` become single keys.
        while (is(next, ".") && at(next + 1) && at(next + 1)->kind == TokenKind::Name) {
            name += ".";
            name += at(next + 1)->text;
            next += 2;
        }
        return std::pair{name, next};
    }

    // Constant expressions: numbers, + - * /, parentheses, and the two unit
    // conversions the scripts use. Advances `index` past what it read.
    std::optional<double> expression(std::size_t& index) const {
        // Precedence runs expression (+ -) over term (* /) over unary over primary, each loop
        // associating left: "7.0 / 3" and "1 - 2 - 3" read left to right.
        auto value = term(index);
        while (value && (is(index, "+") || is(index, "-"))) {
            const bool plus = is(index, "+");
            ++index;
            const auto right = term(index);
            // One failed operand fails the whole expression. `index` may already have moved on, so
            // callers that retry must restore it themselves.
            if (!right) return std::nullopt;
            value = plus ? *value + *right : *value - *right;
        }
        return value;
    }

private:
    std::optional<double> term(std::size_t& index) const {
        auto value = unary(index);
        while (value && (is(index, "*") || is(index, "/"))) {
            const bool times = is(index, "*");
            ++index;
            const auto right = unary(index);
            if (!right) return std::nullopt;
            // A zero divisor gives an infinite or NaN result; the assignment path drops such
            // values with std::isfinite.
            value = times ? *value * *right : *value / *right;
        }
        return value;
    }

    std::optional<double> unary(std::size_t& index) const {
        if (is(index, "-") || is(index, "+")) {
            // Applies to the following unary only, so "-(0.1 + 0.05) * 2" reads as (-0.15) × 2 =
            // -0.3.
            const bool minus = is(index, "-");
            ++index;
            const auto value = unary(index);
            if (!value) return std::nullopt;
            return minus ? -*value : *value;
        }
        return primary(index);
    }

    std::optional<double> primary(std::size_t& index) const {
        const Token* token = at(index);
        if (!token) return std::nullopt;
        if (token->kind == TokenKind::Number) {
            ++index;
            // Advances past the token even when the literal does not parse.
            return numberLiteral(token->text);
        }
        if (is(index, "(")) {
            ++index;
            const auto value = expression(index);
            if (!value || !is(index, ")")) return std::nullopt;
            ++index;
            return value;
        }
        // Only these two names are evaluated as calls. Any other name, such as `weight` in `mass =
        // weight * 2`, fails the expression.
        if (token->kind == TokenKind::Name && (token->text == "Inch2Meter" || token->text == "kgfPmm2NPm") &&
            is(index + 1, "(")) {
            // Inch2Meter(15) gives 0.381, and kgfPmm2NPm(2.5) gives 24525.
            const double factor = token->text == "Inch2Meter" ? 0.0254 : 9810;
            index += 2;
            const auto value = expression(index);
            if (!value || !is(index, ")")) return std::nullopt;
            ++index;
            return *value * factor;
        }
        return std::nullopt;
    }

    const std::vector<Token>& tokens_;
};

// The name after the first "extends" of the source.
std::string_view extendsName(const std::vector<Token>& tokens) {
    // Returns an empty view when the source has no "extends" followed by another token.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind == TokenKind::Name && tokens[i].text == "extends") return tokens[i + 1].text;
    }
    return {};
}

// The last component of a dotted name.
std::string_view lastComponent(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// The constant arguments of a call whose "(" is at `open`.
std::vector<double> constantArguments(const Scanner& scan, std::size_t open) {
    // Non-constant arguments are skipped rather than failing the call, so later values shift left:
    // setHub(0.1, 0.2, x, 0.3) gives {0.1, 0.2, 0.3}.
    std::vector<double> values;
    std::size_t index = open + 1;
    while (scan.at(index) && !scan.is(index, ")")) {
        std::size_t start = index;
        // An argument counts only if the expression ends exactly at "," or ")"; `x + 1` parses
        // nothing and is skipped.
        if (const auto value = scan.expression(index); value && (scan.is(index, ",") || scan.is(index, ")"))) {
            values.push_back(*value);
        } else {
            // Skip this argument, nested parentheses included.
            index = start;
            int depth = 0;
            // Skips to the next top-level "," or ")", counting nested parentheses, and stops at
            // the end of the tokens.
            while (scan.at(index) && !(depth == 0 && (scan.is(index, ",") || scan.is(index, ")")))) {
                if (scan.is(index, "(")) ++depth;
                if (scan.is(index, ")")) --depth;
                ++index;
            }
        }
        if (scan.is(index, ",")) ++index;
    }
    return values;
}

// "pack.name:0x12r" from `index`.
std::optional<ScriptResource> resourceLiteral(const Scanner& scan, std::size_t index) {
    const auto name = scan.dottedName(index);
    // Expects dotted name, ":", then one Number token; "0x00a1r" tokenizes as one number because
    // 'r' is a name character.
    if (!name || !scan.is(name->second, ":")) return std::nullopt;
    const Token* id = scan.at(name->second + 1);
    if (!id || id->kind != TokenKind::Number) return std::nullopt;
    const auto value = cfg::readResourceToken(id->text);
    if (!value) return std::nullopt;
    return ScriptResource{name->first, *value};
}

}  // namespace

std::optional<ProfileKind> profileKind(std::string_view extendsName, std::string_view cfgPath) {
    // Checks run in this order and the first match wins. "Spring" must be a suffix, so
    // "SpringSeat" gets no kind.
    if (extendsName.find("Suspension") != std::string_view::npos) return ProfileKind::Suspension;
    if (extendsName.ends_with("Spring")) return ProfileKind::Spring;
    if (extendsName.find("ShockAbsorber") != std::string_view::npos) return ProfileKind::Shock;
    if (extendsName.find("Brake") != std::string_view::npos) return ProfileKind::Brake;
    if (extendsName.find("Sway") != std::string_view::npos) return ProfileKind::Sway;
    std::string path = asciiLower(cfgPath);
    for (char& c : path) c = c == '\\' ? '/' : c;
    // Lowercased, with backslashes turned into slashes and a leading "/" added, so
    // "Engines\v8\block.cfg" and a path starting with "engines/" both match.
    if (("/" + path).find("/engines/") != std::string::npos) return ProfileKind::Engine;
    return std::nullopt;
}

std::optional<MechanicalProfile> readMechanicalProfile(std::string_view source, std::string_view scriptPath,
                                                      std::string_view cfgPath) {
    const std::vector<Token> tokens = tokenize(source);
    const std::optional<ProfileKind> kind = profileKind(extendsName(tokens), cfgPath);
    // A source with no known kind yields no profile, and nothing else is scanned.
    if (!kind) return std::nullopt;
    MechanicalProfile profile;
    profile.kind = *kind;
    profile.source = std::string(scriptPath);
    const Scanner scan(tokens);
    std::optional<double> turboOptimum, turboRange;
    // Records `P_turbo_waste = default_P_turbo_waste;` so it can be resolved after the loop,
    // whichever of the two lines comes first.
    bool wasteFromDefault = false;

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // Skips a name that follows a dot, so `dynodata.bore` is not stored a second time as
        // `bore`.
        if (i > 0 && scan.is(i - 1, ".")) continue;  // inside a dotted name
        const auto name = scan.dottedName(i);
        if (!name) continue;
        std::string key = name->first;
        std::size_t next = name->second;

        // Calls the profile knows.
        if (scan.is(next, "(")) {
            const std::string_view method = lastComponent(key);
            // The first call with two ascending constants sets the optimum to their midpoint and
            // the range to half their gap: 60000 and 100000 give 80000 and 20000.
            if (key == "calculateOptandRange" && !turboOptimum) {
                const auto args = constantArguments(scan, next);
                if (args.size() == 2 && args[0] < args[1]) {
                    turboOptimum = (args[0] + args[1]) / 2;
                    turboRange = (args[1] - args[0]) / 2;
                }
            } else if (key == "wheel.setHub" && profile.hub.empty()) {
                profile.hub = constantArguments(scan, next);
            } else if (key == "wheel.setArm" && profile.arm.empty()) {
                profile.arm = constantArguments(scan, next);
            } else if (method == "setSlotPos" && key == "the_car.setSlotPos") {
                // (base + wheelID, new Vector3(x, y, z), null)
                std::size_t index = next + 2;
                const Token* number = scan.at(next + 1);
                const auto base = number && number->kind == TokenKind::Number ? numberLiteral(number->text) : std::nullopt;
                if (base && scan.is(index, "+") && scan.at(index + 1) && scan.at(index + 1)->text == "wheelID" &&
                    scan.is(index + 2, ",") && scan.at(index + 3) && scan.at(index + 3)->text == "new" &&
                    scan.at(index + 4) && scan.at(index + 4)->text == "Vector3" && scan.is(index + 5, "(")) {
                    const auto xyz = constantArguments(scan, index + 5);
                    // Finds the first ")" after the Vector3 "(" and then requires ", null )"; all
                    // three coordinates must be constant.
                    std::size_t close = index + 6;
                    while (scan.at(close) && !scan.is(close, ")")) ++close;
                    if (xyz.size() == 3 && scan.is(close + 1, ",") && scan.at(close + 2) &&
                        scan.at(close + 2)->text == "null" && scan.is(close + 3, ")")) {
                        profile.slotPositions.push_back(SlotPosition{*base, {xyz[0], xyz[1], xyz[2]}});
                    }
                }
            }
            // No call of any kind is read as an assignment.
            continue;
        }

        // Assignments: name, name[i] = constant expression ;
        if (scan.is(next, "[")) {
            std::size_t index = next + 1;
            const auto element = scan.expression(index);
            if (!element || !scan.is(index, "]")) continue;
            key += "[" + std::to_string(static_cast<long long>(std::trunc(*element))) + "]";
            next = index + 1;
        }
        // Compound operators such as "+=" and the comparison "==" are separate tokens, so they are
        // never stored.
        if (!scan.is(next, "=")) continue;
        const std::string_view field = lastComponent(key);
        std::size_t index = next + 1;
        if (field == "drive_type" && !profile.drive) {
            std::string text;
            // Concatenates the token texts up to ";" with no spaces; the first assignment wins.
            for (std::size_t k = index; scan.at(k) && !scan.is(k, ";"); ++k) text += scan.at(k)->text;
            profile.drive = text;
        }
        if (field == "type" && !profile.transmissionType) {
            // Keeps only the last component: `Transmission.TT_MANUAL` gives "TT_MANUAL".
            if (const auto word = scan.dottedName(index); word && lastComponent(word->first).starts_with("TT_")) {
                profile.transmissionType = std::string(lastComponent(word->first));
            }
        }
        // Exactly two characters after "renderID_", used as the corner key such as "FL".
        if (field.starts_with("renderID_") && field.size() == 11) {
            const std::string corner(field.substr(9));
            if (const auto literal = resourceLiteral(scan, index); literal && !profile.renderVariants.contains(corner)) {
                profile.renderVariants[corner] = *literal;
            }
        }
        // Recognised only when the right side is exactly that name followed by ";".
        if (key == "P_turbo_waste" && scan.at(index) && scan.at(index)->text == "default_P_turbo_waste" &&
            scan.is(index + 1, ";")) {
            wasteFromDefault = true;
        }
        const auto value = scan.expression(index);
        // Stored only if the expression ends at ";" and is finite. try_emplace keeps the first
        // value, so `ratio[1] = 3.5` beats a later `ratio[1] = 4.0`. Code inside `if` statements
        // is read too, because control flow is ignored.
        if (value && scan.is(index, ";") && std::isfinite(*value)) profile.values.try_emplace(key, *value);
    }

    if (turboOptimum) {
        // try_emplace lets direct assignments of these keys take priority over the call.
        profile.values.try_emplace("rpm_turbo_opt", *turboOptimum);
        profile.values.try_emplace("rpm_turbo_range", *turboRange);
    }
    if (wasteFromDefault && !profile.values.contains("P_turbo_waste")) {
        // Copies the default only when no constant was assigned to P_turbo_waste directly.
        if (const auto fallback = profile.value("default_P_turbo_waste")) profile.values["P_turbo_waste"] = *fallback;
    }
    return profile;
}

}  // namespace velk::vehicle
