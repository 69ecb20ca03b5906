// The recursive-descent parser of the script dialect: source text to a
// ParsedProgram. Every syntax error reads "{message} at {line}:{column}" of
// the token where parsing stopped; there is no error recovery.
#pragma once

#include <string_view>

#include "engine/base/result.h"
#include "engine/script/java/java_syntax.h"

namespace velk::java {

// How deeply statements and expressions may nest before the parser refuses
// the text ("Nesting too deep at ..."): far beyond anything written by hand
// or by the class decompiler, small enough for every walk over the tree.
inline constexpr int kMaxSyntaxDepth = 200;

Result<ParsedProgram> parseJava(std::string_view source);

}  // namespace velk::java
