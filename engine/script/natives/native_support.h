// Small pieces the language natives share: host stubs, reading numeric
// arguments, and texts as sequences of UTF-16 code units.
//
// Script texts are stored as UTF-8, but the scripts count, cut and build
// them in UTF-16 code units. A lone surrogate code unit (which scripts can
// produce, for instance by appending 0xD800) is kept as its generalised
// UTF-8 form (three bytes, as WTF-8 does), so every code unit sequence
// round-trips and a high surrogate followed by a low one joins into the
// four-byte form of their code point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/natives/native_environment.h"
#include "engine/script/natives/native_registry.h"

namespace velk::script {

// Registers a synchronous native that reports "Host stub: {class}.{method}({types joined by ", "})" at
// level "native" and returns void.
Result<void> registerHostStub(NativeRegistry& natives, NativeEnvironment& environment, std::string_view className,
                              std::string_view method, std::vector<std::string_view> parameterTypes);
std::string hostStubMessage(std::string_view className, std::string_view method,
                            const std::vector<std::string_view>& parameterTypes);

inline HostResult voidResult() { return HostResult::value(JavaValue::voidValue()); }
inline HostResult failure(std::string message) { return HostResult::error(Error(std::move(message))); }

// The argument as a number (0 for a payload that reads as no number).
double numberArgument(const JavaValue& value);
// The argument as a whole number, or nothing when it is not finite or has a fraction.
std::optional<double> wholeArgument(const JavaValue& value);
// The text of a String argument; null reads as the empty text.
std::string textArgument(const JavaValue& value);

// ---- UTF-16 code units over (generalised) UTF-8 ----

std::vector<char16_t> toCodeUnits(std::string_view text);
std::string fromCodeUnits(const std::vector<char16_t>& units);
void appendCodeUnit(std::string& text, char16_t unit);

}  // namespace velk::script
