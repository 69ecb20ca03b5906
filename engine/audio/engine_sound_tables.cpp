/*
 * Reads engine sound tables out of script source without a full parser. Its tokenizer skips
 * comments, strings and whitespace. CallReader then walks the tokens, binding names to table
 * numbers from getSfxTable(n) assignments and applying clear, addItem and setSfxExhaustMinVol
 * calls made through those names. Any token that starts no such form is stepped over, and add
 * filters out items whose rpm values are out of order.
 */
#include "engine/audio/engine_sound_tables.h"

#include <charconv>
#include <cstdlib>
#include <optional>

namespace velk::audio {
namespace {

// The few token kinds the calls need.
struct Token {
    enum class Kind { Name, Number, Resource, Symbol };
    Kind kind;
    // A view into the source text, so the tokens live no longer than the parse.
    std::string_view text;
    double number = 0;
    std::string pack;  // Resource
    std::uint32_t id = 0;
};

bool nameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hexDigit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Takes digits, dots and an optional exponent, with no sign; the reader handles a leading minus. A
// trailing f/F/d/D is consumed only on success, so "2.5f" reads 2.5. "1.2.3" fails because strtod
// stops before the second dot.
std::optional<double> readNumber(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && (digit(text[at]) || text[at] == '.')) ++at;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        while (at < text.size() && digit(text[at])) ++at;
    }
    // libc++ has no floating-point from_chars; strtod reads the same forms here.
    const std::string digits(text.substr(start, at - start));
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    if (digits.empty() || end != digits.c_str() + digits.size()) return std::nullopt;
    if (at < text.size() && (text[at] == 'f' || text[at] == 'F' || text[at] == 'd' || text[at] == 'D')) ++at;
    return value;
}

// A dotted name directly followed by ":0x<hex>" and an optional "r" is a resource literal.
std::optional<Token> readResource(std::string_view text, std::size_t start, std::size_t nameEnd) {
    // Needs ":0x" right after the name. For example, "cars.rpk:0x1Ar" gives pack "cars.rpk" and id
    // 0x1A.
    if (nameEnd + 3 > text.size() || text[nameEnd] != ':' || text[nameEnd + 1] != '0' ||
        (text[nameEnd + 2] != 'x' && text[nameEnd + 2] != 'X'))
        return std::nullopt;
    std::size_t at = nameEnd + 3;
    const std::size_t hexStart = at;
    while (at < text.size() && hexDigit(text[at])) ++at;
    std::uint64_t id = 0;
    // The id is read into 64 bits so that values above 0xFFFFFFFF can be refused rather than
    // truncated.
    if (at == hexStart || std::from_chars(text.data() + hexStart, text.data() + at, id, 16).ec != std::errc{} ||
        id > 0xFFFFFFFFull)
        return std::nullopt;
    if (at < text.size() && (text[at] == 'r' || text[at] == 'R')) ++at;
    // The token's text runs from the pack through the optional r, so the caller can skip exactly
    // that many characters.
    Token token{Token::Kind::Resource, text.substr(start, at - start)};
    token.pack = std::string(text.substr(start, nameEnd - start));
    token.id = std::uint32_t(id);
    return token;
}

std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
            while (at < text.size() && text[at] != '\n') ++at;
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
            // An unclosed block comment swallows the rest of the text.
            const std::size_t end = text.find("*/", at + 2);
            at = end == std::string_view::npos ? text.size() : end + 2;
        } else if (c == '"') {
            ++at;
            while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
            ++at;
        } else if (nameStart(c)) {
            const std::size_t start = at;
            std::size_t end = at;
            // A dotted name, which may be a resource literal's pack.
            while (end < text.size() && (nameChar(text[end]) || text[end] == '.')) ++end;
            // A resource literal is tried first. Failing that, the name below stops at the first
            // dot, so "a.b" gives Name, ".", Name, the sequence tableCall matches.
            if (auto resource = readResource(text, start, end)) {
                at = start + resource->text.size();
                tokens.push_back(std::move(*resource));
                continue;
            }
            while (at < text.size() && nameChar(text[at])) ++at;
            tokens.push_back({Token::Kind::Name, text.substr(start, at - start)});
        } else if (digit(c) || (c == '.' && at + 1 < text.size() && digit(text[at + 1]))) {
            const std::size_t start = at;
            const auto value = readNumber(text, at);
            if (at == start) ++at;
            // A number strtod refuses becomes a Symbol, which no form accepts.
            tokens.push_back({value ? Token::Kind::Number : Token::Kind::Symbol, text.substr(start, at - start),
                              value.value_or(0)});
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
        } else {
            tokens.push_back({Token::Kind::Symbol, text.substr(at, 1)});
            ++at;
        }
    }
    return tokens;
}

class CallReader {
public:
    explicit CallReader(const std::vector<Token>& tokens) : tokens_(tokens) {}

    EngineSoundTables read() {
        // On a match, at_ is left on the form's last token, and ++at_ resumes after it; otherwise
        // the scan moves one token ahead.
        for (at_ = 0; at_ < tokens_.size(); ++at_) {
            if (tableAssignment()) continue;
            if (tableCall()) continue;
        }
        // Moves the tables out, so read is meant to run once per reader.
        return std::move(tables_);
    }

private:
    bool is(std::size_t i, std::string_view text) const { return i < tokens_.size() && tokens_[i].text == text; }
    bool isName(std::size_t i) const { return i < tokens_.size() && tokens_[i].kind == Token::Kind::Name; }

    // A signed number at i; moves i past it.
    std::optional<double> number(std::size_t& i) const {
        double sign = 1;
        // The tokenizer gives "-" as a Symbol, so the sign is joined here.
        if (is(i, "-")) sign = -1, ++i;
        if (i >= tokens_.size() || tokens_[i].kind != Token::Kind::Number) return std::nullopt;
        return sign * tokens_[i++].number;
    }

    // name = [this.] getSfxTable ( n )
    bool tableAssignment() {
        std::size_t i = at_;
        // "low = this.getSfxTable(2)" binds low to 2.
        if (!isName(i) || !is(i + 1, "=")) return false;
        const std::string_view variable = tokens_[i].text;
        i += 2;
        if (is(i, "this") && is(i + 1, ".")) i += 2;
        if (!is(i, "getSfxTable") || !is(i + 1, "(")) return false;
        i += 2;
        const auto table = number(i);
        if (!table || !is(i, ")")) return false;
        // A negative or fractional table number is consumed without binding. A name bound again
        // takes the new number.
        if (*table >= 0 && *table == double(int(*table))) variables_[std::string(variable)] = int(*table);
        at_ = i;
        return true;
    }

    // name . clear ( ) | name . addItem ( new ResourceRef ( literal ) , n, n, n, n, n ) | [name .] setSfxExhaustMinVol ( n )
    bool tableCall() {
        std::size_t i = at_;
        // A bare call counts only when no "." precedes it, so a call through an unbound name is
        // not taken as bare.
        if (is(i, "setSfxExhaustMinVol") && is(i + 1, "(") && !(at_ > 0 && is(at_ - 1, "."))) return exhaustMin(i + 2);
        if (!isName(i) || !is(i + 1, ".")) return false;
        const auto variable = variables_.find(std::string(tokens_[i].text));
        // Calls through names never bound by getSfxTable are skipped.
        if (variable == variables_.end()) return false;
        const int table = variable->second;
        i += 2;
        if (is(i, "clear") && is(i + 1, "(") && is(i + 2, ")")) {
            tables_.clear(table);
            at_ = i + 2;
            return true;
        }
        if (is(i, "setSfxExhaustMinVol") && is(i + 1, "(")) return exhaustMin(i + 2);
        if (!is(i, "addItem") || !is(i + 1, "(") || !is(i + 2, "new") || !is(i + 3, "ResourceRef") || !is(i + 4, "("))
            return false;
        i += 5;
        if (i >= tokens_.size() || tokens_[i].kind != Token::Kind::Resource || !is(i + 1, ")")) return false;
        EngineSoundItem item{table, tokens_[i].pack, tokens_[i].id};
        i += 2;
        // The five numbers after the literal fill these fields in this order.
        double* fields[] = {&item.referenceRpm, &item.minRpm, &item.maxRpm, &item.minVolume, &item.maxVolume};
        for (double* field : fields) {
            if (!is(i, ",")) return false;
            ++i;
            const auto value = number(i);
            if (!value) return false;
            *field = *value;
        }
        if (!is(i, ")")) return false;
        // The add result is ignored, so an item with bad rpm values is dropped while its call
        // still counts as read.
        tables_.add(std::move(item));
        at_ = i;
        return true;
    }

    bool exhaustMin(std::size_t i) {
        const auto value = number(i);
        if (!value || !is(i, ")")) return false;
        // The last such call wins.
        tables_.exhaustMinVolume = *value;
        at_ = i;
        return true;
    }

    const std::vector<Token>& tokens_;
    std::size_t at_ = 0;
    std::map<std::string, int> variables_;
    EngineSoundTables tables_;
};

}  // namespace

const std::vector<EngineSoundItem>& EngineSoundTables::table(int number) const {
    // An unknown table number gets this static empty vector, so the returned reference stays
    // valid.
    static const std::vector<EngineSoundItem> none;
    const auto it = tables.find(number);
    return it == tables.end() ? none : it->second;
}

bool EngineSoundTables::add(EngineSoundItem item) {
    // The tests are written negated so that NaN fails them. An item with minRpm 800 and maxRpm 800
    // is refused because the max must exceed the min.
    if (!(item.referenceRpm > 0) || !(item.minRpm >= 0) || !(item.maxRpm > item.minRpm)) return false;
    tables[item.table].push_back(std::move(item));
    return true;
}

EngineSoundTables readEngineSoundTables(std::string_view source) { return CallReader(tokenize(source)).read(); }

}  // namespace velk::audio
