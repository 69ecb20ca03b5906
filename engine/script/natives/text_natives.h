// java.lang.String, java.lang.Integer and java.lang.Float: the text natives.
// Strings are values; every change yields a new string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/result.h"
#include "engine/script/natives/native_environment.h"
#include "engine/script/natives/native_registry.h"

namespace velk::script {

Result<void> registerTextNatives(NativeRegistry& natives, NativeEnvironment& environment);

// The pieces, exposed for their own tests.

// The n-th token (from 0) of a text split at any of the separator
// characters; runs of separators count as one, empty tokens never occur.
std::optional<std::string> textToken(std::string_view text, double index, std::string_view separators);
// The trimmed text read as an integer: sign, "0x" for hexadecimal, the longest run of digits; 0 without one.
std::int32_t textIntValue(std::string_view text);
// The longest leading decimal number of the trimmed text; 0 without one.
float textFloatValue(std::string_view text);
// Every "%%" becomes "%", every "%{width}.{precision}f" the number; "Invalid formatted float" for a number that
// is not finite.
Result<std::string> formatFloat(double value, std::string_view format);

}  // namespace velk::script
