/*
 * Registers every language-class native group into one registry in a fixed order: system, debug,
 * math, text, object, geometry, then host stubs. The first group that fails returns its error, and
 * the later groups are not registered. The loading screen stub is not part of this set.
 */
#include "engine/script/natives/language_natives.h"

#include "engine/script/natives/geometry_natives.h"
#include "engine/script/natives/host_stubs.h"
#include "engine/script/natives/math_natives.h"
#include "engine/script/natives/object_natives.h"
#include "engine/script/natives/system_natives.h"
#include "engine/script/natives/text_natives.h"

namespace velk::script {

Result<void> registerLanguageNatives(NativeRegistry& natives, NativeEnvironment& environment) {
    TRY(registerSystemNatives(natives, environment));
    TRY(registerDebugNatives(natives, environment));
    TRY(registerMathNatives(natives, environment));
    TRY(registerTextNatives(natives, environment));
    TRY(registerObjectNatives(natives, environment));
    TRY(registerGeometryNatives(natives, environment));
    TRY(registerHostStubs(natives, environment));
    return {};
}

}  // namespace velk::script
