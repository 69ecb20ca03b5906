// The Rovuda: the demo game's stock car assembled from parts. One pack
// (cars/racers/Rovuda.rpk) holds the car (resource 6), every part, their
// renders, textures, lamps and a placeable display stand carried inline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/forge/demo/demo_game.h"

namespace velk::forge {

inline constexpr const char* kRovudaPack = "cars/racers/Rovuda.rpk";
inline constexpr const char* kRovudaFolder = "cars/racers/Rovuda_data";

// Resource ids of the car and its parts in the pack.
enum RovudaPart : std::uint32_t {
    kRovudaCar = 0x0006,
    kRovudaShell = 0x0101,
    kRovudaHood = 0x0102,
    kRovudaDoorLeft = 0x0103,
    kRovudaDoorRight = 0x0104,
    kRovudaBumperFront = 0x0105,
    kRovudaBumperRear = 0x0106,
    kRovudaRoof = 0x0107,
    kRovudaEngine = 0x0110,
    kRovudaFuelTank = 0x0111,
    kRovudaGearbox = 0x0112,
    kRovudaSuspensionFront = 0x0120,
    kRovudaSuspensionRear = 0x0121,
    kRovudaSpring = 0x0122,
    kRovudaShock = 0x0123,
    kRovudaBrake = 0x0124,
    kRovudaWheel = 0x0130,
    kRovudaTyre = 0x0131,
    kRovudaSteeringWheel = 0x0140,
    kRovudaDisplayStand = 0x0050,
};

std::vector<ForgedFile> rovudaMeshes();
std::vector<ForgedFile> rovudaTextures();
std::vector<ForgedFile> rovudaConfigs();
std::vector<ForgedFile> rovudaPacks();
std::vector<ForgedFile> rovudaScripts();
// The display stand's CFG text, which the pack carries inline.
std::string rovudaDisplayStandCfg();

}  // namespace velk::forge
