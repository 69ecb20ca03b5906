#pragma once

#include <cstdint>
#include <vector>

namespace velk::forge {

// A mono 16-bit PCM WAV file.
std::vector<std::uint8_t> encodeWav(const std::vector<std::int16_t>& samples, std::uint32_t sampleRate);

}  // namespace velk::forge
