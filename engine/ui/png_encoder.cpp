/*
 * Builds an 8-bit RGBA PNG in memory. Each pixel row gets a leading filter byte of 0, and the rows
 * are wrapped in a zlib stream of stored deflate blocks. That stream is written as one IDAT chunk
 * between IHDR and IEND. Each chunk's CRC-32 comes from a table built at compile time, and the
 * zlib stream ends with the Adler-32 of the unpacked rows.
 */
#include "engine/ui/png_encoder.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velk::ui {

namespace {

// Entry n is the byte n run through eight shift-and-xor steps, so crc32 then consumes a whole byte
// per lookup.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(std::uint8_t(value >> 24));
    out.push_back(std::uint8_t(value >> 16));
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

// The CRC covers the type and the data but not the length, which is why the offset just after the
// length is kept.
void putChunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian(out, crc32(std::span(out).subspan(typeAt)));
}

// The zlib stream of the raw bytes in stored blocks of at most 65535 bytes.
std::vector<std::uint8_t> storedZlib(std::span<const std::uint8_t> raw) {
    constexpr std::size_t kBlock = 65535;
    std::vector<std::uint8_t> out;
    // Each block adds 5 header bytes; the extra 16 covers the zlib header and the trailing
    // Adler-32.
    out.reserve(raw.size() + raw.size() / kBlock * 5 + 16);
    out.push_back(0x78);  // deflate, 32 KiB window
    out.push_back(0x01);  // no dictionary, fastest; (0x78 << 8 | 0x01) % 31 == 0
    std::size_t at = 0;
    // A do-while, so that empty input still yields one final stored block of length 0.
    do {
        const std::size_t length = std::min(kBlock, raw.size() - at);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
        out.push_back(std::uint8_t(length));
        out.push_back(std::uint8_t(length >> 8));
        // NLEN is the one's complement of LEN; both are little-endian, unlike the big-endian PNG
        // fields.
        out.push_back(std::uint8_t(~length));
        out.push_back(std::uint8_t(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    putBigEndian(out, adler32(raw));
    return out;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    // Inverting on entry and exit lets a previous result be passed back in as crc to continue over
    // the next piece; the default 0 starts afresh.
    crc = ~crc;
    for (const std::uint8_t byte : bytes) crc = kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler) {
    constexpr std::uint32_t kModulus = 65521;
    // 5552 bytes is the most that can be summed before the sums overflow 32 bits.
    constexpr std::size_t kRun = 5552;
    // Both sums are reduced once per run rather than per byte: 100000 bytes take 18 full runs and
    // one of 64.
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    while (!bytes.empty()) {
        const std::size_t run = std::min(kRun, bytes.size());
        for (std::size_t i = 0; i < run; ++i) {
            a += bytes[i];
            b += a;
        }
        a %= kModulus;
        b %= kModulus;
        bytes = bytes.subspan(run);
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> encodePng(const RgbaImage& image) {
    // Expects pixels to hold width x height x 4 bytes row by row; a 200 px row is 800 bytes, 801
    // with its filter byte.
    const std::size_t rowBytes = std::size_t{image.width} * 4;
    // Each row starts with its filter type, 0 (none).
    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBigEndian(header, image.width);
    putBigEndian(header, image.height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", storedZlib(raw));
    putChunk(png, "IEND", {});
    return png;
}

}  // namespace velk::ui
