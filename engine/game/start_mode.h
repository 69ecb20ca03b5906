// Which way the game starts: with the game's own loading screen running
// beside the start-up script, or the start-up script alone.
#pragma once

#include <string_view>

#include "engine/data/game_catalogue.h"

namespace velk::game {

enum class StartMode { LoadingScreen, Plain };

// Whether the folder "system/scripts/{package}/" holds "src/{Simple}.java",
// "decompiled/{Simple}.java" or "{Simple}.class" (any letter case).
bool shipsScriptClass(const GameCatalogue& catalogue, std::string_view packageFolder, std::string_view simpleName);

// Loading screen mode when the game ships java.render.LoadingScreen.
StartMode startModeOf(const GameCatalogue& catalogue);

}  // namespace velk::game
