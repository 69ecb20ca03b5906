// An assembled car as JSON, for the command line and the workbench: the tree
// from the root, each part with its alias, pack and id, slots (and what is
// installed on each), world matrix (16 numbers, row-major), and the
// assembly's warnings.
#pragma once

#include <string>

#include "engine/vehicle/part_assembler.h"

namespace velk::vehicle {

std::string assemblyJson(const StockAssembly& assembly);

}  // namespace velk::vehicle
