#include "engine/abi/core_memory.h"

#include <cstdlib>

namespace velk::abi {

// Never null for a size of 0, so that every argument has an address.
std::uint8_t* allocateBlock(std::uint32_t size) { return static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size)); }

void freeBlock(std::uint8_t* block) { std::free(block); }

std::shared_ptr<const std::uint8_t> adoptBlock(std::uint8_t* block) {
    return std::shared_ptr<const std::uint8_t>(block, [](const std::uint8_t* owned) {
        freeBlock(const_cast<std::uint8_t*>(owned));
    });
}

}  // namespace velk::abi
