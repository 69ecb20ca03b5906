/*
 * Writes the 44-byte RIFF header for mono 16-bit PCM, then each sample as a little-endian word;
 * 1000 samples give a data size of 2000 and a RIFF size of 2036.
 */
#include "tools/forge/writers/wav_writer.h"

#include "engine/base/byte_writer.h"

namespace velk::forge {

std::vector<std::uint8_t> encodeWav(const std::vector<std::int16_t>& samples, std::uint32_t sampleRate) {
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    ByteWriter out;
    out.ascii("RIFF");
    out.u32(36 + dataSize);
    out.ascii("WAVE");
    out.ascii("fmt ");
    out.u32(16);
    out.u16(1);  // PCM
    out.u16(1);  // mono
    out.u32(sampleRate);
    out.u32(sampleRate * 2);
    out.u16(2);
    out.u16(16);
    out.ascii("data");
    out.u32(dataSize);
    for (std::int16_t sample : samples) out.u16(static_cast<std::uint16_t>(sample));
    return out.take();
}

}  // namespace velk::forge
