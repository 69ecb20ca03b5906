// libFuzzer target: any bytes either give tags whose texts are valid UTF-8
// or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/audio/id3_tags.h"
#include "engine/base/utf8.h"

namespace {

void checkUtf8(const std::optional<std::string>& text) {
    if (!text) return;
    for (std::size_t at = 0; at < text->size();) {
        const velk::Utf8CodePoint point = velk::decodeUtf8At(*text, at);
        if (!point.valid) std::abort();
        at += point.length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto tags = velk::audio::parseId3(velk::Bytes(data, size));
    if (!tags) return 0;
    if (tags->version != 3 && tags->version != 4) std::abort();
    checkUtf8(tags->title);
    checkUtf8(tags->artist);
    checkUtf8(tags->album);
    return 0;
}
