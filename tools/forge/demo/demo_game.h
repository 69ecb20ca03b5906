// The demo game: a small, original Nightcurb installation made from code.
// Every file is a pure function of the forge's source, so forging twice
// gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velk::forge {

struct ForgedFile {
    std::string path;  // relative to the installation, "/" separators, the case the game uses
    std::vector<std::uint8_t> bytes;
};

// The name of the demo's one car and one track.
inline constexpr const char* kDemoCar = "Vespera";
inline constexpr const char* kDemoTrack = "Harbor";

// How the demo game starts: its start-up script alone, or with a loading
// screen script beside it (the engine's loading screen mode).
enum class DemoStartUp { Plain, LoadingScreen };

std::vector<ForgedFile> demoGameFiles(DemoStartUp startUp = DemoStartUp::Plain);

// Pieces of the installation, one per kind of content.
std::vector<ForgedFile> demoMeshes();
std::vector<ForgedFile> demoTextures();
std::vector<ForgedFile> demoPacks();
std::vector<ForgedFile> demoConfigs();
std::vector<ForgedFile> demoScripts();
std::vector<ForgedFile> demoCompiledClasses();
std::vector<ForgedFile> demoLanguageClasses();
std::vector<ForgedFile> demoEngineClasses();
std::vector<ForgedFile> demoLoadingScreenScripts();
std::vector<ForgedFile> demoSounds();
std::vector<ForgedFile> demoSaves();
std::vector<ForgedFile> demoOsdFramework();
std::vector<ForgedFile> demoMenuScripts();
// The maps of the world: a closed test track and a city of placed objects.
std::vector<ForgedFile> demoTestTrack();
std::vector<ForgedFile> demoCity();

ForgedFile textFile(std::string path, std::string_view text);
// The text with CR LF line ends, as the game's own script sources have.
std::string crlf(std::string_view text);
// The MainMenu.java the workbench's main menu preview runs.
std::vector<ForgedFile> demoMainMenuPreview();

}  // namespace velk::forge
