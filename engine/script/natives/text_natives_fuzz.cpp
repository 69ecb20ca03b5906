// libFuzzer target: any bytes as a script text for the String natives'
// readers and cutters, and as a Float.toString format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/script/natives/native_support.h"
#include "engine/script/natives/text_natives.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    (void)velk::script::textIntValue(text);
    (void)velk::script::textFloatValue(text);
    const std::string_view separators = text.substr(0, data[0] % 4);
    (void)velk::script::textToken(text, data[1] % 8, separators);
    // Code units survive the trip through their generalised UTF-8 form.
    const std::vector<char16_t> units = velk::script::toCodeUnits(text);
    if (velk::script::toCodeUnits(velk::script::fromCodeUnits(units)) != units) std::abort();
    if (auto formatted = velk::script::formatFloat(double(data[1]) / 7, text)) {
        // Each conversion is at most a field of 1024 characters or the number itself.
        if (formatted->size() > text.size() * 1024 + 64) std::abort();
    }
    return 0;
}
