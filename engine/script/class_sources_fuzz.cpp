// libFuzzer target: source texts through UTF-8 decoding and the decompiled
// String class's edits, which scan the game's text for method bodies and
// statements. Every input must end in a text, without reading out of bounds
// or looping.
#include <cstddef>
#include <cstdint>

#include "engine/script/class_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = velk::script::decodeSourceText(std::span<const std::uint8_t>(data, size));
    (void)velk::script::editDecompiledString(text);
    // The raw bytes too: the edits must hold up on text that is not UTF-8.
    (void)velk::script::editDecompiledString(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
