// The path rules every lookup of a game file goes through: game paths are
// compared case-insensitively and separator-insensitively, and may never
// leave the game folder.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/ascii.h"
#include "engine/base/result.h"

namespace velk {

// Backslashes become "/", empty and "." segments are dropped, the result is
// lower case. ".." segments, a leading drive letter ("C:") and a leading "/"
// fail with "Invalid relative asset path"; a leading backslash just
// disappears, as the game writes such paths relative to its folder.
Result<std::string> normalizeGamePath(std::string_view path);

// A saved vehicle: no extension in its last segment, and either anything
// below "save/cars/" or "save/career/{folder}/playercar…".
bool isVehicleSavePath(std::string_view path);

// Pack names come as paths ("cars/racers/Rovuda.rpk", with or without the
// extension, either separator) or dotted ("cars.racers.Rovuda"); all name
// the same normalised game path ending in ".rpk".
Result<std::string> normalizePackPath(std::string_view name);

// Lower case as game paths are compared: ASCII and the letters of the
// Latin-1, Latin Extended-A, Greek and Cyrillic blocks (the letters of the
// code pages the game's paths are written in).
std::string lowerCaseText(std::string_view utf8);
char32_t lowerCaseCodePoint(char32_t c);

}  // namespace velk
