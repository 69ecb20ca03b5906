#include "engine/data/game_path.h"

#include <vector>

namespace velk {
namespace {

constexpr std::string_view kInvalidPath = "Invalid relative asset path";

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && asciiLower(text.substr(text.size() - suffix.size())) == suffix;
}

}  // namespace

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

Result<std::string> normalizeGamePath(std::string_view path) {
    // Absolute forms are refused on the text as given, before separators are
    // unified: a leading backslash is the game's way of saying "from the game
    // folder" and is accepted.
    if (!path.empty() && path.front() == '/') return fail(std::string(kInvalidPath));
    if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':') return fail(std::string(kInvalidPath));

    std::string out;
    out.reserve(path.size());
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && path[end] != '/' && path[end] != '\\') ++end;
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "..") return fail(std::string(kInvalidPath));
        if (!segment.empty() && segment != ".") {
            if (!out.empty()) out += '/';
            out += segment;
        }
        start = end + 1;
    }
    return asciiLower(out);
}

bool isVehicleSavePath(std::string_view path) {
    std::string lower = asciiLower(path);
    for (char& c : lower) {
        if (c == '\\') c = '/';
    }
    const std::size_t lastSlash = lower.rfind('/');
    const std::string_view last = std::string_view(lower).substr(lastSlash == std::string::npos ? 0 : lastSlash + 1);
    // "An extension" is a dot followed by at least one more character.
    const std::size_t dot = last.rfind('.');
    if (dot != std::string_view::npos && dot + 1 < last.size()) return false;

    constexpr std::string_view kCars = "save/cars/";
    constexpr std::string_view kCareer = "save/career/";
    if (lower.starts_with(kCars)) return true;
    if (!lower.starts_with(kCareer)) return false;
    const std::string_view rest = std::string_view(lower).substr(kCareer.size());
    const std::size_t slash = rest.find('/');
    if (slash == 0 || slash == std::string_view::npos) return false;
    const std::string_view file = rest.substr(slash + 1);
    return file.find('/') == std::string_view::npos && file.starts_with("playercar");
}

Result<std::string> normalizePackPath(std::string_view name) {
    std::string rest(name);
    if (endsWithIgnoringCase(rest, ".rpk")) rest.resize(rest.size() - 4);
    if (rest.find('/') == std::string::npos && rest.find('\\') == std::string::npos) {
        for (char& c : rest) {
            if (c == '.') c = '/';
        }
    }
    rest += ".rpk";
    return normalizeGamePath(rest);
}

}  // namespace velk
