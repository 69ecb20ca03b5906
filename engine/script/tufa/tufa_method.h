// Rebuilding Java statements from one decoded tree: the operand stack of
// source fragments, local names, short-circuit operators, structured regions
// (if/else, while, do-while, switch, the endless loop) and field initializers.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "engine/script/tufa/tufa_class.h"
#include "engine/script/tufa/tufa_tree.h"
#include "engine/script/tufa/tufa_types.h"

namespace velk::tufa {

// What the decompiler knows about the class around a tree.
struct ClassContext {
    const TufaClass* tufa = nullptr;
    const ImportNamer* namer = nullptr;
    std::string name;        // qualified
    std::string simpleName;
    std::set<std::string, std::less<>> staticFieldNames;
};

enum class Receiver { Static, Instance };

// The statements of a method body, one line each (with indentation, starting
// at two levels, and a trailing line feed). Fails with
// "{class}.{method} TREE {tree}:{instruction}: {message}".
Result<std::string> decompileMethodBody(const ClassContext& context, const DecodedTree& tree, Receiver receiver,
                                        std::uint32_t parameterCount);

// The initializer expression of a field whose tree ends with `end`.
Result<std::string> decompileFieldInitializer(const ClassContext& context, const DecodedTree& tree, Receiver receiver);

// The literal texts of the carriers, shared with viewers.
std::string floatLiteralText(float value);
std::string resourceLiteralText(const ResourceConstant& resource);

}  // namespace velk::tufa
