// The save folder: the control configuration the game's scripts read at start.
#include "tools/forge/demo/demo_game.h"
#include "engine/base/byte_writer.h"

namespace velk::forge {
namespace {

// A saved-data container of type 2 around the payload, with empty tables.
std::vector<std::uint8_t> sdat(const std::vector<std::uint8_t>& payload) {
    ByteWriter out;
    out.ascii("SDAT");
    out.u16(256);
    out.u8(2);
    out.u8(0);
    out.raw(payload);
    out.u32(0);  // unsaved resources
    out.u32(0);  // remount packs
    out.u32(8);  // trailer length, back to the trailer's start
    return out.take();
}

// The payload as the scripts write it: a count, then (action, device, key) triples.
std::vector<std::uint8_t> controls() {
    constexpr std::uint32_t kBindings[][3] = {
        {1, 0, 0x26}, {2, 0, 0x28}, {3, 0, 0x25}, {4, 0, 0x27}, {5, 0, 0x20}, {6, 0, 0x48},
    };
    ByteWriter out;
    out.u32(std::size(kBindings));
    for (const auto& binding : kBindings) {
        for (std::uint32_t value : binding) out.u32(value);
    }
    return out.take();
}

}  // namespace

std::vector<ForgedFile> demoSaves() {
    return {{"save/controls/default.ctl", sdat(controls())}};
}

}  // namespace velk::forge
