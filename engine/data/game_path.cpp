/*
 * Implements the game path rules: lower-casing over a fixed set of letter ranges, and
 * normalisation that splits on either separator and rejects climbing and absolute paths. It also
 * holds the vehicle save test and pack name conversion. lowerCaseCodePoint underlies both
 * lowerCaseText and the wildcard matching in find_file, so paths and patterns fold the same
 * letters. normalizePackPath rewrites a name into path form and then hands it to normalizeGamePath
 * for the same checks.
 */
#include "engine/data/game_path.h"

#include <vector>

#include "engine/base/utf8.h"

namespace velk {
namespace {

constexpr std::string_view kInvalidPath = "Invalid relative asset path";

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && asciiLower(text.substr(text.size() - suffix.size())) == suffix;
}

}  // namespace

char32_t lowerCaseCodePoint(char32_t c) {
    // ASCII capitals move up 0x20, for example "A" (0x41) to "a" (0x61).
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    // Latin-1 capitals from 0xC0 to 0xDE move up 0x20, except 0xD7, which is the multiplication
    // sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    // Ÿ (0x178) has its small letter in another block, so it maps straight to ÿ (0xFF).
    if (c == 0x178) return 0xFF;
    // In these Latin Extended-A runs the capital is the even code point and its small letter the
    // next one, for example 0x100 to 0x101. In the odd runs below, the capital is odd, for example
    // 0x139 to 0x13A.
    const bool evenUpper = (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    if (evenUpper) return c % 2 == 0 ? c + 1 : c;
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddUpper) return c % 2 == 1 ? c + 1 : c;
    // Greek capitals move up 0x20. 0x3A2 is an unassigned gap and stays as it is.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    // Cyrillic 0x410 to 0x42F move up 0x20, while 0x400 to 0x40F map 0x50 higher, to 0x450 to
    // 0x45F.
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

std::string lowerCaseText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        // Bytes that form no character are copied as they stand.
        const Utf8CodePoint c = decodeUtf8At(utf8, at);
        if (c.valid) {
            appendUtf8(out, lowerCaseCodePoint(c.value));
        } else {
            out += utf8[at];
        }
        at += c.length;
    }
    return out;
}

Result<std::string> normalizeGamePath(std::string_view path) {
    // Absolute forms are refused on the text as given, before separators are
    // unified: a leading backslash is the game's way of saying "from the game
    // folder" and is accepted.
    if (!path.empty() && path.front() == '/') return fail(std::string(kInvalidPath));
    // Any ASCII letter followed by ":" counts as a drive, so "c:x" fails even without a separator.
    if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':') return fail(std::string(kInvalidPath));

    std::string out;
    out.reserve(path.size());
    std::size_t start = 0;
    // The "<=" bound visits the last segment. A trailing separator yields an empty final segment,
    // which is skipped.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && path[end] != '/' && path[end] != '\\') ++end;
        const std::string_view segment = path.substr(start, end - start);
        // Only a whole ".." segment fails; "..a" and "b.." pass as ordinary names.
        if (segment == "..") return fail(std::string(kInvalidPath));
        if (!segment.empty() && segment != ".") {
            // Segments are joined with single slashes, so doubled separators and a leading
            // backslash leave no empty segment.
            if (!out.empty()) out += '/';
            out += segment;
        }
        start = end + 1;
    }
    // Lower-casing runs last, over the joined text. For example, "./Data//Cars/X.RPK" joins to
    // "Data/Cars/X.RPK" and becomes "data/cars/x.rpk".
    return lowerCaseText(out);
}

bool isVehicleSavePath(std::string_view path) {
    // Works on a lower-cased copy with backslashes turned into "/", but unlike normalizeGamePath
    // it keeps empty and "." segments.
    std::string lower = lowerCaseText(path);
    for (char& c : lower) {
        if (c == '\\') c = '/';
    }
    const std::size_t lastSlash = lower.rfind('/');
    const std::string_view last = std::string_view(lower).substr(lastSlash == std::string::npos ? 0 : lastSlash + 1);
    // "An extension" is a dot followed by at least one more character.
    const std::size_t dot = last.rfind('.');
    // A final dot with nothing after it is not an extension, so "car." passes and "car.sav" fails.
    if (dot != std::string_view::npos && dot + 1 < last.size()) return false;

    constexpr std::string_view kCars = "save/cars/";
    constexpr std::string_view kCareer = "save/career/";
    if (lower.starts_with(kCars)) return true;
    if (!lower.starts_with(kCareer)) return false;
    const std::string_view rest = std::string_view(lower).substr(kCareer.size());
    const std::size_t slash = rest.find('/');
    // The career form needs a non-empty folder name right after "save/career/", then a file
    // directly inside it. For example, "save/career/a/b/playercar" fails because the text after
    // "a/" still contains a "/".
    if (slash == 0 || slash == std::string_view::npos) return false;
    const std::string_view file = rest.substr(slash + 1);
    return file.find('/') == std::string_view::npos && file.starts_with("playercar");
}

Result<std::string> normalizePackPath(std::string_view name) {
    std::string rest(name);
    // An ".rpk" suffix in any case is stripped first, so it is not mistaken for a dotted segment.
    if (endsWithIgnoringCase(rest, ".rpk")) rest.resize(rest.size() - 4);
    // Dots become separators only in a name with no separator, so "maps/v1.2/city" keeps "v1.2".
    if (rest.find('/') == std::string::npos && rest.find('\\') == std::string::npos) {
        for (char& c : rest) {
            if (c == '.') c = '/';
        }
    }
    rest += ".rpk";
    // The rebuilt name gets the full normalisation checks, so "../x" and "C:\x" still fail.
    return normalizeGamePath(rest);
}

}  // namespace velk
