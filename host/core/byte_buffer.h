// A large block of bytes that is filled right after allocation: it skips the
// zero fill a std::vector would do, and blocks of several megabytes ask the
// kernel for huge pages, so that reading a 100 MiB pack costs a handful of
// page faults instead of tens of thousands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace velk::host {

class ByteBuffer {
public:
    // Uninitialized bytes; nothing when the memory is not available.
    static std::unique_ptr<ByteBuffer> allocate(std::size_t size);
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    std::uint8_t* data() { return data_; }
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    // Keeps only the first `size` bytes (a file that shrank while read).
    void shrink(std::size_t size) { size_ = size < size_ ? size : size_; }

private:
    ByteBuffer(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace velk::host
