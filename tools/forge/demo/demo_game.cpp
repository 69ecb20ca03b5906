/*
 * Builds the whole demo installation by running every content piece in turn and moving its files
 * into one list, plus the loading screen scripts only for that start-up mode. It then sorts the
 * list by path, so the output order does not depend on the order the pieces are listed in.
 */
#include "tools/forge/demo/demo_game.h"
#include "tools/forge/demo/sound_scripts.h"
#include "tools/forge/demo/rovuda.h"

#include <algorithm>

namespace velk::forge {

// Copies the text byte for byte, so any line ends must already be in the text.
ForgedFile textFile(std::string path, std::string_view text) {
    return {std::move(path), std::vector<std::uint8_t>(text.begin(), text.end())};
}

// Puts a CR before each LF, so "a\nb" becomes "a\r\nb"; text that already has CR LF comes out with
// CR CR LF.
std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::vector<ForgedFile> demoGameFiles(DemoStartUp startUp) {
    std::vector<ForgedFile> files;
    for (auto part : {demoMeshes, demoTextures, demoPacks, demoConfigs, demoScripts, demoCompiledClasses,
                      demoLanguageClasses, demoEngineClasses, demoSounds, demoSaves, demoOsdFramework,
                      demoMenuScripts, rovudaMeshes, rovudaTextures, rovudaConfigs, rovudaPacks, rovudaScripts,
                      demoTestTrack, demoCity}) {
        // Each piece is called once per forging and its files are moved out of the temporary
        // vector it returns.
        for (ForgedFile& file : part()) files.push_back(std::move(file));
    }
    for (ForgedFile& file : demoMainMenuPreview()) files.push_back(std::move(file));
    for (ForgedFile& file : demoSoundScripts()) files.push_back(std::move(file));
    // The plain game leaves these scripts out entirely, and the tests check that they are the only
    // difference between the two modes.
    if (startUp == DemoStartUp::LoadingScreen) {
        for (ForgedFile& file : demoLoadingScreenScripts()) files.push_back(std::move(file));
    }
    // Sorting does not remove duplicates: two pieces giving the same path would both stay, side by
    // side.
    std::ranges::sort(files, {}, &ForgedFile::path);
    return files;
}

}  // namespace velk::forge
