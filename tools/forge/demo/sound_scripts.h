// The demo's scripts that switch music sets and play effects, the effect
// resource class they play with, and the sound pack they name.
#pragma once

#include <vector>

#include "tools/forge/demo/demo_game.h"

namespace velk::forge {

std::vector<ForgedFile> demoSoundScripts();

}  // namespace velk::forge
