// Memory the shell and the core hand each other: blocks of the core's heap
// that the shell allocates with velk_alloc to write arguments into. A block
// the core takes over (a pack's bytes, written straight into core memory so
// that a large pack is not held twice) is owned here, and freed the way it
// was allocated once its last user lets go.
#pragma once

#include <cstdint>
#include <memory>

namespace velk::abi {

std::uint8_t* allocateBlock(std::uint32_t size);
void freeBlock(std::uint8_t* block);

// Takes over a block from allocateBlock: the owner frees it.
std::shared_ptr<const std::uint8_t> adoptBlock(std::uint8_t* block);

}  // namespace velk::abi
