// The class names a class may use, collected from its syntax so that the
// classes can be loaded before any of its methods runs: the parent and
// interfaces, names in field initializers, and for the chosen methods their
// result and parameter types, declared local types, the types of new, new
// array, cast and instanceof, and the first name of every member chain that
// starts with an upper-case letter.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/script/java/java_syntax.h"

namespace velk::script {

// Names in order of first use, each once; array marks removed, primitive
// types and void left out.
std::vector<std::string> collectTypeHints(const java::SyntaxClass& syntax,
                                          const std::set<std::string, std::less<>>& methods);

}  // namespace velk::script
