// java.lang.Math: the game's constants, arithmetic helpers and its random
// number generator (a 32-bit linear congruential generator seeded with 1).
#pragma once

#include "engine/base/result.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/natives/native_registry.h"

namespace velk::script {

// The game's constants as 32-bit floats: PI is the float nearest 3.1415922,
// not the one nearest pi, and TAU the float nearest 6.283185.
inline constexpr float kGamePi = 3.141592264175415f;
inline constexpr float kGameTau = 6.283185005187988f;

Result<void> registerMathNatives(NativeRegistry& natives, NativeEnvironment& environment);

}  // namespace velk::script
