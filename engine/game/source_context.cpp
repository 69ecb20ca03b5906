/*
 * Appends script source context to a failure message, which is always kept as the prefix.
 * withSourceContext takes the last "Class.method (source line n)" mention, asks the finder for
 * that class's source by simple name and appends the trimmed line. If the message says a native is
 * missing, it walks that class and its ancestors through the finder and appends the first source
 * line declaring the native. The scanning helpers are plain string work, and any part whose source
 * or line is not found is left out.
 */
#include "engine/game/source_context.h"

#include <charconv>
#include <format>
#include <vector>

#include "engine/base/ascii.h"

namespace velk::game {

namespace {

constexpr std::string_view kMissingNative = "Java native implementation missing: ";
constexpr std::string_view kSourceLine = " (source line ";

// ASCII identifier characters only; used for word boundaries around "native" and names.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // Looping while start <= size gives text ending in '\n' a final empty line, and empty text one
    // empty line: "a\nb\n" yields "a", "b", "".
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

// The word "native" standing alone, then "{method}(" somewhere after it.
bool declaresNative(std::string_view line, std::string_view method) {
    // Every occurrence is tried, so a name such as "natives" earlier on the line does not hide a
    // later standalone "native".
    for (std::size_t at = line.find("native"); at != std::string_view::npos; at = line.find("native", at + 1)) {
        const bool startsWord = at == 0 || !isNameChar(line[at - 1]);
        const std::size_t end = at + 6;
        const bool endsWord = end == line.size() || !isNameChar(line[end]);
        if (!startsWord || !endsWord) continue;
        // The search starts after the keyword, so the method name only counts when it follows
        // "native".
        const std::string call = std::string(method) + "(";
        for (std::size_t found = line.find(call, end); found != std::string_view::npos;
             found = line.find(call, found + 1)) {
            // "{method}(" as a whole name, not the end of a longer one.
            if (found == 0 || !isNameChar(line[found - 1])) return true;
        }
    }
    return false;
}

struct FailingLine {
    std::string className;  // simple, as the failure names it
    std::size_t line = 0;
};

// The last "{Class}.{method} (source line {n})" of the message.
std::optional<FailingLine> lastSourceLine(std::string_view message) {
    std::optional<FailingLine> last;
    for (std::size_t at = message.find(kSourceLine); at != std::string_view::npos;
         at = message.find(kSourceLine, at + 1)) {
        const char* digits = message.data() + at + kSourceLine.size();
        const char* end = message.data() + message.size();
        std::size_t line = 0;
        const auto parsed = std::from_chars(digits, end, line);
        // A number not followed directly by ')' is not a source line and is skipped.
        if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != ')') continue;
        // Back over "{method}" (which may be "<fields>") and the dot to "{Class}".
        std::size_t methodStart = at;
        while (methodStart > 0 && message[methodStart - 1] != '.' && message[methodStart - 1] != ' ') --methodStart;
        if (methodStart == 0 || message[methodStart - 1] != '.') continue;
        std::size_t classStart = methodStart - 1;
        while (classStart > 0 && isNameChar(message[classStart - 1])) --classStart;
        // A dot with no name characters before it names no class.
        if (classStart == methodStart - 1) continue;
        // Later matches overwrite earlier ones, so the last mention in the message wins.
        last = FailingLine{std::string(message.substr(classStart, methodStart - 1 - classStart)), line};
    }
    return last;
}

struct MissingNative {
    std::string className;  // full
    std::string method;
};

std::optional<MissingNative> missingNative(std::string_view message) {
    const std::size_t at = message.find(kMissingNative);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = message.substr(at + kMissingNative.size());
    const std::size_t paren = rest.find('(');
    if (paren == std::string_view::npos) return std::nullopt;
    const std::string_view qualified = rest.substr(0, paren);
    const std::size_t dot = qualified.rfind('.');
    // Splits at the last dot: "a.b.C.m(...)" gives class "a.b.C" and method "m"; no dot, or
    // nothing on either side of it, gives nothing.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == qualified.size()) return std::nullopt;
    return MissingNative{std::string(qualified.substr(0, dot)), std::string(qualified.substr(dot + 1))};
}

// "\nNative declaration: {path}:{n}\n> {line}" for the first line declaring the native.
std::optional<std::string> nativeDeclaration(const ScriptSource& source, std::string_view method) {
    const std::vector<std::string_view> lines = linesOf(*source.text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (declaresNative(lines[i], method)) {
            // Line numbers are reported from 1.
            return std::format("\nNative declaration: {}:{}\n> {}", source.path, i + 1, trimAsciiSpace(lines[i]));
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> lineOf(std::string_view text, std::size_t number) {
    // Zero and numbers past the last line give nothing.
    if (number == 0) return std::nullopt;
    const std::vector<std::string_view> lines = linesOf(text);
    if (number > lines.size()) return std::nullopt;
    return lines[number - 1];
}

std::string withSourceContext(std::string_view message, ScriptSourceFinder& finder) {
    std::string extended(message);
    if (const std::optional<FailingLine> failing = lastSourceLine(message)) {
        if (const std::optional<ScriptSource> source = finder.sourceOfSimpleName(failing->className);
            source && source->text) {
            // A line number beyond the source's end appends nothing.
            if (const auto line = lineOf(*source->text, failing->line)) {
                extended += std::format("\n{}:{}\n> {}", source->path, failing->line, trimAsciiSpace(*line));
            }
        }
    }
    // Independent of the source-line part, so a message may get both appendices.
    if (const std::optional<MissingNative> native = missingNative(message)) {
        std::optional<std::string> className = native->className;
        // Lineages are short; the bound only guards against a cycle.
        for (int depth = 0; className && depth < 32; ++depth, className = finder.parentOf(*className)) {
            // A class without source text is skipped, and the walk goes on to its parent.
            const std::optional<ScriptSource> source = finder.classSource(*className);
            if (!source || !source->text) continue;
            if (const std::optional<std::string> declaration = nativeDeclaration(*source, native->method)) {
                extended += *declaration;
                // Only the nearest class whose source declares the native is shown.
                break;
            }
        }
    }
    return extended;
}

}  // namespace velk::game
