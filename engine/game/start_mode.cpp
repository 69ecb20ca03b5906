#include "engine/game/start_mode.h"

#include <format>

#include "engine/base/ascii.h"

namespace velk::game {

bool shipsScriptClass(const GameCatalogue& catalogue, std::string_view packageFolder, std::string_view simpleName) {
    // The whole path is lower-cased: ("render", "LoadingScreen") first checks
    // "system/scripts/render/src/loadingscreen.java".
    const std::string folder = asciiLower(std::format("system/scripts/{}/", packageFolder));
    const std::string simple = asciiLower(simpleName);
    for (const std::string& path :
         {folder + "src/" + simple + ".java", folder + "decompiled/" + simple + ".java", folder + simple + ".class"}) {
        if (catalogue.has(path)) return true;
    }
    return false;
}

StartMode startModeOf(const GameCatalogue& catalogue) {
    return shipsScriptClass(catalogue, "render", "LoadingScreen") ? StartMode::LoadingScreen : StartMode::Plain;
}

}  // namespace velk::game
