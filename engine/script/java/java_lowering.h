// Lowering: syntax records to the executable form, with literal values
// computed once.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/base/result.h"
#include "engine/script/java/java_executable.h"
#include "engine/script/java/java_syntax.h"

namespace velk::java {

// Turns a resource literal's pack text and id into the resource store's
// handle; nothing when it has none. A handle must be a whole number.
using ResourceResolver = std::function<std::optional<double>(std::string_view pack, double id)>;

struct LowerOptions {
    std::optional<std::set<std::string, std::less<>>> methods;  // names to lower; all when absent
    std::optional<std::string> className;  // simple or full name; the first class when absent
    std::string floatMode = "B";           // the decimal float literal rounding: "B", "C", "D" or other
    ResourceResolver resolveResource;      // may be empty
};

Result<ExecutableClass> lowerClass(std::string_view source, const LowerOptions& options);
Result<ExecutableClass> lowerClass(const ParsedProgram& program, const LowerOptions& options);

// The value of one literal token text (number, string, character, resource,
// true, false, null).
Result<JavaValue> literalValue(std::string_view text, TokenKind kind, std::string_view floatMode,
                               const ResourceResolver& resolver);
// The 32-bit float a decimal float literal stands for.
float floatLiteral(std::string_view text, std::string_view mode);

}  // namespace velk::java
