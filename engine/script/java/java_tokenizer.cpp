/*
 * Turns UTF-8 source text into a flat token list: run alternates skipping whitespace and comments
 * with scanning one token, and records each token's starting line and column before the scan moves
 * the cursor. All cursor movement goes through advance, so columns stay in UTF-16 units even
 * across multi-byte characters. scanToken tries its forms in a fixed order, resource literals
 * before identifiers and multi-character operators before single symbols, and the first form that
 * matches wins. Token texts are views into the source. A failure returns a message carrying the
 * position instead of a partial list.
 */
#include "engine/script/java/java_tokenizer.h"

#include <array>
#include <format>

namespace velk::java {
namespace {

// Includes the primitive type names and the literals null, true and false. The scanner itself
// returns keywords as Id tokens; only isKeyword tells them apart.
constexpr std::array kKeywords = {
    "package", "import",  "class",   "interface", "extends", "implements", "public",     "private",
    "protected", "static", "final",  "abstract",  "native",  "synchronized", "void",     "int",
    "float",   "double",  "boolean", "byte",      "char",    "short",      "long",       "new",
    "return",  "if",      "else",    "for",       "while",   "do",         "switch",     "case",
    "default", "break",   "continue", "this",     "super",   "null",       "true",       "false",
    "instanceof",
};

// Longest operators first: the first match wins.
constexpr std::array<std::string_view, 22> kOperators = {
    ">>>=", "<<=", ">>=", ">>>", "++", "--", "+=", "-=", "*=", "/=", "%=",
    "&=",   "|=",  "^=",  "==",  "!=", "<=", ">=", "&&", "||", "<<", ">>",
};
// Used only after kOperators fails, so "<" here is reached for a lone "<" and never for "<=" or
// "<<".
constexpr std::string_view kSingleSymbols = "{}()[];,.?:=+-*/%&|^~!<>";

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isIdentifierStart(char c) { return isLetter(c) || c == '_' || c == '$'; }
bool isIdentifierPart(char c) { return isIdentifierStart(c) || isDigit(c); }
// Unlike isIdentifierPart, this excludes '$'. resourceLength uses it to decide whether the byte
// after "r" continues a word.
bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// Decodes the code point at `at` (lenient: a malformed byte stands for itself).
char32_t decodeAt(std::string_view s, std::size_t at, std::size_t& length) {
    // A multi-byte form is accepted only when all its continuation bytes exist and match 10xxxxxx.
    // Otherwise the lead byte alone is returned with length 1, so callers always move forward.
    const auto b = static_cast<unsigned char>(s[at]);
    auto continuation = [&](std::size_t i) -> int {
        if (at + i >= s.size()) return -1;
        const auto c = static_cast<unsigned char>(s[at + i]);
        return (c & 0xC0) == 0x80 ? (c & 0x3F) : -1;
    };
    if (b < 0x80) { length = 1; return b; }
    if ((b & 0xE0) == 0xC0) {
        const int c1 = continuation(1);
        if (c1 >= 0) { length = 2; return char32_t(((b & 0x1F) << 6) | c1); }
    } else if ((b & 0xF0) == 0xE0) {
        const int c1 = continuation(1), c2 = continuation(2);
        if (c1 >= 0 && c2 >= 0) { length = 3; return char32_t(((b & 0x0F) << 12) | (c1 << 6) | c2); }
    } else if ((b & 0xF8) == 0xF0) {
        const int c1 = continuation(1), c2 = continuation(2), c3 = continuation(3);
        if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
            length = 4;
            return char32_t(((b & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3);
        }
    }
    length = 1;
    return b;
}

// Only reached for bytes at or above 0x80; skipSpaceAndComments tests the ASCII spaces directly.
bool isUnicodeSpace(char32_t c) {
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The character as JSON.stringify writes a one-character string.
std::string jsonCharacter(char32_t c, std::string_view raw) {
    switch (c) {
        case '"': return "\"\\\"\"";
        case '\\': return "\"\\\\\"";
        case '\b': return "\"\\b\"";
        case '\f': return "\"\\f\"";
        case '\n': return "\"\\n\"";
        case '\r': return "\"\\r\"";
        case '\t': return "\"\\t\"";
        default: break;
    }
    if (c < 0x20) return std::format("\"\\u{:04x}\"", unsigned(c));
    // A character outside the basic plane is two UTF-16 units; the message
    // shows the first, which JSON writes as an escape.
    if (c > 0xFFFF) return std::format("\"\\u{:04x}\"", unsigned(0xD800 + ((c - 0x10000) >> 10)));
    // Every other character is quoted as its raw UTF-8 bytes.
    return "\"" + std::string(raw) + "\"";
}

class Tokenizer {
public:
    explicit Tokenizer(std::string_view source) : s_(source) {}

    Result<std::vector<Token>> run() {
        std::vector<Token> tokens;
        // A failure from either step returns the error at once, so no partial list is returned.
        while (true) {
            TRY(skipSpaceAndComments());
            if (at_ >= s_.size()) break;
            const std::size_t start = at_;
            // The position is taken before scanToken because advance moves line_ and column_ past
            // the token.
            const int line = line_, column = column_;
            const TokenKind kind = TRY(scanToken());
            tokens.push_back(Token{kind, s_.substr(start, at_ - start), line, column});
        }
        // The end token sits just after the last skipped space or comment.
        tokens.push_back(Token{TokenKind::Eof, "<eof>", line_, column_});
        return tokens;
    }

private:
    char peek(std::size_t ahead = 0) const { return at_ + ahead < s_.size() ? s_[at_ + ahead] : '\0'; }

    // Moves over `count` bytes, keeping line and column.
    void advance(std::size_t count) {
        // Clamped to the end, so a count past the source cannot read beyond it.
        const std::size_t end = std::min(s_.size(), at_ + count);
        while (at_ < end) {
            const auto b = static_cast<unsigned char>(s_[at_]);
            if (b == '\n') {
                ++line_;
                column_ = 1;
            } else if ((b & 0xC0) != 0x80) {
                // Continuation bytes add nothing, a four-byte lead adds 2 and any other byte adds
                // 1. For example, a two-byte "é" moves one column.
                column_ += (b & 0xF8) == 0xF0 ? 2 : 1;  // four-byte forms are two UTF-16 units
            }
            ++at_;
        }
    }

    Result<void> skipSpaceAndComments() {
        while (at_ < s_.size()) {
            const char c = s_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                advance(1);
            } else if (c == '/' && peek(1) == '/') {
                // The line comment stops before its newline. The next pass consumes that newline
                // as space, so line counting stays in advance.
                const std::size_t end = s_.find('\n', at_);
                advance((end == std::string_view::npos ? s_.size() : end) - at_);
            } else if (c == '/' && peek(1) == '*') {
                const std::size_t end = s_.find("*/", at_ + 2);
                if (end == std::string_view::npos) return fail(std::format("Unclosed comment at {}:{}", line_, column_));
                advance(end + 2 - at_);
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                std::size_t length = 0;
                // A non-ASCII character that is not a space ends skipping; scanToken then reports
                // it as unexpected.
                if (!isUnicodeSpace(decodeAt(s_, at_, length))) return {};
                advance(length);
            } else {
                return {};
            }
        }
        return {};
    }

    // A resource literal starting at the current identifier, or 0 bytes.
    std::size_t resourceLength() const {
        // Matches a dotted name followed by ":0x", hex digits and "r", so "ui.icons:0x1fr" is one
        // 14-byte token. Any break in that shape returns 0, and scanToken falls back to an
        // identifier.
        std::size_t i = at_;
        while (true) {
            // Each dot must be followed by another name, so "a.:0x1r" fails here.
            if (i >= s_.size() || !isIdentifierStart(s_[i])) return 0;
            while (i < s_.size() && isIdentifierPart(s_[i])) ++i;
            if (i < s_.size() && s_[i] == '.') {
                ++i;
                continue;
            }
            break;
        }
        if (i + 3 > s_.size() || s_[i] != ':' || s_[i + 1] != '0' || (s_[i + 2] != 'x' && s_[i + 2] != 'X')) return 0;
        i += 3;
        const std::size_t digits = i;
        while (i < s_.size() && isHexDigit(s_[i])) ++i;
        // The digits may swallow nothing but must leave a lower-case "r"
        // that ends a word; "0x1fr" reads digits "1f".
        if (i == digits || i >= s_.size() || s_[i] != 'r') return 0;
        // '$' is not a word character, so a '$' after the "r" does not block the match.
        if (i + 1 < s_.size() && isWordChar(s_[i + 1])) return 0;
        return i + 1 - at_;
    }

    // A hex form needs at least one digit after "0x". "0x" alone reads only "0" as a number and
    // leaves "x" for the next token.
    std::size_t numberLength() const {
        std::size_t i = at_;
        if (s_[i] == '0' && i + 1 < s_.size() && (s_[i + 1] == 'x' || s_[i + 1] == 'X') && i + 2 < s_.size() &&
            isHexDigit(s_[i + 2])) {
            i += 2;
            while (i < s_.size() && isHexDigit(s_[i])) ++i;
            return i - at_;
        }
        if (isDigit(s_[i])) {
            while (i < s_.size() && isDigit(s_[i])) ++i;
            // "1." counts as a number with an empty fraction.
            if (i < s_.size() && s_[i] == '.') {
                ++i;
                while (i < s_.size() && isDigit(s_[i])) ++i;
            }
        } else if (s_[i] == '.' && i + 1 < s_.size() && isDigit(s_[i + 1])) {
            ++i;
            while (i < s_.size() && isDigit(s_[i])) ++i;
        } else {
            // A '.' that is not followed by a digit is not a number; scanToken then takes it as a
            // symbol.
            return 0;
        }
        if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
            // The exponent is taken only when digits follow, so "1e" reads as the number "1"
            // followed by the identifier "e".
            if (j < s_.size() && isDigit(s_[j])) {
                while (j < s_.size() && isDigit(s_[j])) ++j;
                i = j;
            }
        }
        // At most one suffix is taken, and only f, F, d or D; any other letter starts the next
        // token.
        if (i < s_.size() && (s_[i] == 'f' || s_[i] == 'F' || s_[i] == 'd' || s_[i] == 'D')) ++i;
        return i - at_;
    }

    Result<TokenKind> scanToken() {
        const char c = s_[at_];
        if (isIdentifierStart(c)) {
            // Resource literals are tried before identifiers because both start with a name.
            if (const std::size_t length = resourceLength()) {
                advance(length);
                return TokenKind::Resource;
            }
        }
        if (c == '"' || c == '\'') {
            const int line = line_, column = column_;
            std::size_t i = at_ + 1;
            while (i < s_.size() && s_[i] != c) i += s_[i] == '\\' ? 2 : 1;
            // Reports the opening quote's position, captured before the scan.
            if (i >= s_.size()) return fail(std::format("Unclosed string at {}:{}", line, column));
            advance(i + 1 - at_);
            return TokenKind::String;
        }
        if (isDigit(c) || c == '.') {
            if (const std::size_t length = numberLength()) {
                advance(length);
                return TokenKind::Number;
            }
        }
        if (isIdentifierStart(c)) {
            std::size_t i = at_;
            while (i < s_.size() && isIdentifierPart(s_[i])) ++i;
            advance(i - at_);
            return TokenKind::Id;
        }
        // Tried in array order, longest first, so ">>>=" is never split into ">>" and ">=".
        for (std::string_view op : kOperators) {
            if (s_.substr(at_, op.size()) == op) {
                advance(op.size());
                return TokenKind::Symbol;
            }
        }
        if (kSingleSymbols.find(c) != std::string_view::npos) {
            advance(1);
            return TokenKind::Symbol;
        }
        // Every other byte is an error. Decoding supplies the whole character for the message, and
        // the column points at the character's start.
        std::size_t length = 0;
        const char32_t character = decodeAt(s_, at_, length);
        return fail(std::format("Unexpected character {} at {}:{}", jsonCharacter(character, s_.substr(at_, length)),
                                line_, column_));
    }

    std::string_view s_;
    std::size_t at_ = 0;
    int line_ = 1;
    int column_ = 1;
};

}  // namespace

std::string_view tokenKindName(TokenKind kind) {
    switch (kind) {
        case TokenKind::Symbol: return "symbol";
        case TokenKind::Id: return "id";
        case TokenKind::Number: return "number";
        case TokenKind::String: return "string";
        case TokenKind::Resource: return "resource";
        case TokenKind::Eof: return "eof";
    }
    // Reached only for a value outside the enum.
    return "eof";
}

// Each call builds a fresh Tokenizer, so no state carries over between sources.
Result<std::vector<Token>> tokenize(std::string_view source) { return Tokenizer(source).run(); }

bool isKeyword(std::string_view word) {
    for (std::string_view keyword : kKeywords) {
        if (keyword == word) return true;
    }
    return false;
}

bool isPrimitiveTypeName(std::string_view word) {
    return word == "void" || word == "int" || word == "float" || word == "double" || word == "boolean" ||
           word == "byte" || word == "char" || word == "short" || word == "long";
}

}  // namespace velk::java
