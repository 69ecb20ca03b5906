/*
 * Encodes text as windows-1252 and resizes it to a fixed width, cutting long text and NUL-padding
 * short text.
 */
#include "engine/base/byte_writer.h"

#include "engine/base/windows1252.h"

namespace velk {

void ByteWriter::fixedText(std::string_view utf8, std::size_t width) {
    std::vector<std::uint8_t> encoded = encodeWindows1252(utf8);
    encoded.resize(width, 0);
    raw(encoded);
}

}  // namespace velk
