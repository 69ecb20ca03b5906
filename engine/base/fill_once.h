// Filling a freshly sized array without writing it twice: resize() would
// zero every element before the decoder overwrites it, which for the large
// arrays of a mesh costs as much as the decoding itself.
#pragma once

#include <cstddef>
#include <ranges>
#include <vector>

namespace velk {

// Sets `out` to `count` elements, element i being make(i); the storage is
// allocated once and every element is written once.
template <typename T, typename Make>
void fillOnce(std::vector<T>& out, std::size_t count, Make make) {
    out.assign_range(std::views::iota(std::size_t{0}, count) | std::views::transform(make));
}

}  // namespace velk
