// The handles the data exports hand out, for the other exports that take
// them (the running game takes a game file source and a file system).
#pragma once

#include <cstdint>

#include "engine/data/resource_store.h"
#include "engine/data/virtual_file_system.h"

namespace velk::abi {

// Null for a handle that was never made or is released.
ResourceStore* dataSource(std::int32_t handle);
VirtualFileSystem* fileSystem(std::int32_t handle);

}  // namespace velk::abi
