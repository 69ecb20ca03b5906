/*
 * Picks the game folder by trying, in order, the "--game" argument, then VELK_GAME_ROOT, then the
 * saved choice, then the default folders, and finally a confirm-and-pick dialog loop. A folder
 * given on the command line or in the environment that fails the check goes straight to the
 * dialogs, and the later sources are not tried. The loop writes the saved choice only for a folder
 * it accepts. The helpers build the config and default paths from the environment and read or
 * write the saved choice as UTF-8.
 */
#include "host/core/game_folder.h"

#include <cstdint>
#include <fstream>
#include <iterator>

#include "engine/base/utf8.h"
#include "host/core/url_text.h"

namespace velk::host {
namespace {

// Listed first among the defaults on every platform; on other systems it simply fails the
// installation check.
constexpr std::string_view kWindowsSteamFolder = "C:/Program Files (x86)/Steam/steamapps/common/Nightcurb";
constexpr std::string_view kPickerPrompt =
    "\n\nPress OK to choose the folder where the game is installed (it contains the system and sl folders).";

// Paths can hold bytes that are not UTF-8, so they are sanitized before being put into dialog
// text.
std::string displayed(const std::filesystem::path& folder) { return sanitizeUtf8(folder.native()); }

// When making the path absolute fails, the folder is still usable as given, so the error is
// swallowed rather than reported.
std::filesystem::path absoluteOrAsGiven(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    return error ? folder : absolute;
}

// Matches the code points with the Unicode White_Space property, not just ASCII spaces.
bool isUnicodeWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The front is trimmed by decoding one code point at a time. For the back, the code steps left
// over UTF-8 continuation bytes to find where the last code point starts.
std::string_view trimUnicodeWhiteSpace(std::string_view text) {
    while (!text.empty()) {
        const Utf8CodePoint c = decodeUtf8At(text, 0);
        if (!isUnicodeWhiteSpace(c.value)) break;
        text.remove_prefix(c.length);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
        if (!isUnicodeWhiteSpace(decodeUtf8At(text, start).value)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// 7. Asks until the user gives an installation or declines.
std::optional<std::filesystem::path> pickerLoop(std::string message, const GameFolderSources& sources,
                                                GameFolderDialogs& dialogs) {
    // The loop ends only on Cancel, on a failed pick, or on an accepted installation.
    for (;;) {
        // 7.1 and 7.2: anything but OK ends the loop.
        if (!dialogs.confirm(message + std::string(kPickerPrompt))) return std::nullopt;
        // 7.3: a cancelled or failed picker ends it too.
        const std::optional<std::filesystem::path> picked = dialogs.pickFolder();
        if (!picked) return std::nullopt;
        // 7.4: the picked folder, then exactly one level up.
        std::vector<std::filesystem::path> candidates{*picked};
        // A picked path ending in a separator has an empty filename, so its parent_path is the
        // folder itself. Example: picking ".../Nightcurb/system" also tries ".../Nightcurb". For a
        // bare root there is no relative part, so no parent is added.
        const std::filesystem::path withoutTrailingSeparator = picked->has_filename() ? *picked : picked->parent_path();
        if (withoutTrailingSeparator.has_relative_path()) candidates.push_back(withoutTrailingSeparator.parent_path());
        for (const std::filesystem::path& candidate : candidates) {
            if (!isNightcurbInstallation(candidate)) continue;
            // 7.5: remember the choice for the next start.
            const std::filesystem::path accepted = absoluteOrAsGiven(candidate);
            // Without a saved-choice path (no config folder) the folder is still returned; only
            // the remembering is skipped.
            if (sources.savedChoice) writeSavedChoice(*sources.savedChoice, accepted);
            return accepted;
        }
        // 7.6: ask again, naming the folder that did not fit.
        message = displayed(*picked) +
                  "\nhas no system and sl folders, so it is not a Nightcurb installation.\n\n"
                  "Choose another folder.";
    }
}

}  // namespace

bool isNightcurbInstallation(const std::filesystem::path& folder) {
    // An empty path names no folder (joined, it would test the working folder).
    if (folder.empty()) return false;
    return isDirectory(folder / "system") && isDirectory(folder / "sl");
}

// The numbered steps run in order, and each returns as soon as it settles the folder.
std::optional<std::filesystem::path> decideGameRoot(const GameFolderSources& sources, GameFolderDialogs& dialogs) {
    // 1. The first "--game" or "--game=..." ends the walk of the arguments.
    std::optional<std::string> candidate;
    std::string_view source;
    bool gameArgumentSeen = false;
    for (std::size_t i = 0; i < sources.arguments.size(); ++i) {
        const std::string_view argument = sources.arguments[i];
        if (argument == "--game") {
            gameArgumentSeen = true;
            // A trailing "--game" with no value still counts as seen: the environment is skipped,
            // no candidate is set, and the saved choice is tried next.
            if (i + 1 < sources.arguments.size()) candidate = sources.arguments[i + 1], source = "--game";
            break;
        }
        if (argument.starts_with("--game=")) {
            gameArgumentSeen = true;
            // substr(7) drops "--game="; an empty value becomes an empty path, which is reported
            // as "does not exist".
            candidate = std::string(argument.substr(7)), source = "--game";
            break;
        }
    }
    // 2. The environment counts only when the command line has no "--game" at all.
    if (!gameArgumentSeen) {
        if (auto value = sources.environment.get("VELK_GAME_ROOT")) {
            candidate = std::move(value), source = "VELK_GAME_ROOT";
        }
    }
    // 3. A given folder is used or reported; it never falls back silently.
    if (candidate) {
        const std::filesystem::path folder(*candidate);
        if (isNightcurbInstallation(folder)) return absoluteOrAsGiven(folder);
        // Anything that is not a directory, including a plain file or an empty path, is reported
        // as "does not exist".
        const char* reason =
            !folder.empty() && isDirectory(folder) ? "is not a Nightcurb installation" : "does not exist";
        return pickerLoop(
            "The game folder given by " + std::string(source) + "\n" + displayed(folder) + "\n" + reason + ".", sources,
            dialogs);
    }
    // 4. The folder picked on an earlier start.
    std::optional<std::filesystem::path> staleSaved;
    if (sources.savedChoice) {
        if (auto saved = readSavedChoice(*sources.savedChoice)) {
            if (isNightcurbInstallation(*saved)) return absoluteOrAsGiven(*saved);
            // Kept only to name it in the question; the stale file is not rewritten unless the
            // picker accepts a new folder.
            staleSaved = std::move(saved);
        }
    }
    // 5. The usual install locations; a stale saved folder is left as it is.
    for (const std::filesystem::path& folder : sources.defaultFolders) {
        if (isNightcurbInstallation(folder)) return absoluteOrAsGiven(folder);
    }
    // 6. Ask the user.
    if (staleSaved) {
        return pickerLoop("The previously selected game folder\n" + displayed(*staleSaved) +
                              "\nis no longer a Nightcurb installation.",
                          sources, dialogs);
    }
    return pickerLoop("Nightcurb was not found.", sources, dialogs);
}

std::optional<std::filesystem::path> configFolder(const Environment& environment) {
    // A relative XDG_CONFIG_HOME is ignored and HOME is used instead.
    if (auto xdg = environment.get("XDG_CONFIG_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
        return std::filesystem::path(*xdg) / "dev.velk.standalone";
    }
    // An empty HOME counts as unset, so no config folder exists and nothing is saved.
    if (auto home = environment.get("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".config" / "dev.velk.standalone";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> savedChoiceFile(const Environment& environment) {
    if (auto folder = configFolder(environment)) return *folder / "game-root.txt";
    return std::nullopt;
}

std::vector<std::filesystem::path> defaultGameFolders(const Environment& environment) {
    std::vector<std::filesystem::path> folders{std::filesystem::path(kWindowsSteamFolder)};
    if (auto home = environment.get("HOME"); home && !home->empty()) {
        folders.push_back(std::filesystem::path(*home) / ".steam/steam/steamapps/common/Nightcurb");
        folders.push_back(std::filesystem::path(*home) / ".local/share/Steam/steamapps/common/Nightcurb");
    }
    return folders;
}

std::optional<std::filesystem::path> readSavedChoice(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    // Reads the whole file as raw bytes so that the UTF-8 check sees exactly what was stored.
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // Any change made by sanitizing means the bytes were not valid UTF-8, and the file is then
    // treated as absent. A read error is treated the same way.
    if (stream.bad() || sanitizeUtf8(bytes) != bytes) return std::nullopt;
    const std::string_view folder = trimUnicodeWhiteSpace(bytes);
    if (folder.empty()) return std::nullopt;
    return std::filesystem::path(std::string(folder));
}

void writeSavedChoice(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::error_code error;
    // Errors are ignored here. If the folder cannot be made, the stream fails to open and nothing
    // is written.
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    // No line end is written; readSavedChoice trims white space anyway.
    stream << sanitizeUtf8(folder.native());
}

}  // namespace velk::host
