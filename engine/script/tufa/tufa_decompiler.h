// Turning a compiled class back into Java source text. A method that cannot
// be rebuilt does not stop the class: it is written with a comment holding
// the reason and its tree listing, and the reason is reported in
// `diagnostics`; callers that run code refuse a class with diagnostics.
#pragma once

#include <string>
#include <vector>

#include "engine/script/tufa/tufa_class.h"
#include "engine/script/tufa/tufa_tree.h"

namespace velk::tufa {

struct DecompiledClass {
    std::string name;  // qualified
    std::string source;
    std::vector<std::string> diagnostics;  // one per method that could not be rebuilt
    std::vector<DecodedTree> intermediate;  // every decoded method body, in source order
};

// Fails on what makes the whole class unwritable: an invalid descriptor, an
// unresolvable name, a field initializer that cannot be rebuilt.
Result<DecompiledClass> decompileClass(const TufaClass& tufa);

// "public static final", in the fixed modifier order.
std::string modifierText(std::uint32_t flags);

}  // namespace velk::tufa
