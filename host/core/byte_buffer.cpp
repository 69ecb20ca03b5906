/*
 * Allocates uninitialized blocks with malloc, or 2 MiB-aligned with a huge-page hint from 8 MiB
 * up, and frees either kind with free.
 */
#include "host/core/byte_buffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace velk::host {
namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

}  // namespace

std::unique_ptr<ByteBuffer> ByteBuffer::allocate(std::size_t size) {
    void* memory = nullptr;
    if (size >= 4 * kHugePage) {
        // Rounds up to a multiple of 2 MiB, as aligned_alloc expects: 9 MiB becomes 10 MiB.
        const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        memory = std::aligned_alloc(kHugePage, rounded);
        if (memory != nullptr) madvise(memory, rounded, MADV_HUGEPAGE);
    } else {
        memory = std::malloc(size == 0 ? 1 : size);
    }
    if (memory == nullptr) return nullptr;
    return std::unique_ptr<ByteBuffer>(new ByteBuffer(static_cast<std::uint8_t*>(memory), size));
}

ByteBuffer::~ByteBuffer() { std::free(data_); }

}  // namespace velk::host
