// Settling the game folder before any window opens: the command line, the
// environment, the folder the user picked on an earlier start, the usual
// install locations, and finally the user, asked through a message box and
// a folder picker.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/platform.h"

namespace velk::host {

// The dialogs of the decision; the desktop client shows real ones, tests
// answer from a script.
class GameFolderDialogs {
public:
    virtual ~GameFolderDialogs() = default;
    // A warning with OK and Cancel; true only for OK.
    virtual bool confirm(std::string_view text) = 0;
    // The folder picker; nothing when the user cancels or the picker fails.
    virtual std::optional<std::filesystem::path> pickFolder() = 0;
};

struct GameFolderSources {
    std::vector<std::string> arguments;  // the command line after the program name
    const Environment& environment;
    std::optional<std::filesystem::path> savedChoice;   // "game-root.txt"; none when there is no config folder
    std::vector<std::filesystem::path> defaultFolders;  // tried in order
};

// True when the folder has both a "system" and an "sl" sub-folder (links to
// directories count).
bool isNightcurbInstallation(const std::filesystem::path& folder);

// The game root, or nothing when the user declined to choose one. Only a
// folder accepted from the picker is written to the saved choice.
std::optional<std::filesystem::path> decideGameRoot(const GameFolderSources& sources, GameFolderDialogs& dialogs);

// The per-user configuration folder of the client: $XDG_CONFIG_HOME (when
// absolute) or ~/.config, joined with "dev.velk.standalone".
std::optional<std::filesystem::path> configFolder(const Environment& environment);

// "game-root.txt" in the configuration folder.
std::optional<std::filesystem::path> savedChoiceFile(const Environment& environment);

// Where the game is usually installed: the Steam folder of a Windows machine
// first, then the Steam libraries of a Linux home.
std::vector<std::filesystem::path> defaultGameFolders(const Environment& environment);

// The saved folder: valid UTF-8, trimmed of Unicode white space, not empty.
std::optional<std::filesystem::path> readSavedChoice(const std::filesystem::path& file);

// Writes the folder as UTF-8 (unrepresentable bytes become U+FFFD); failures
// are ignored because the folder is still used for this run.
void writeSavedChoice(const std::filesystem::path& file, const std::filesystem::path& folder);

}  // namespace velk::host
