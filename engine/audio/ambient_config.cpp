/*
 * Parses an object type's CFG text into its ambient sounds. Each line the reader yields counts
 * only if its command is sfx_loop or sfx_random in any letter case, and readSound either turns its
 * arguments into an AmbientSound or drops the whole line. A later loop replaces an earlier one,
 * and randoms past the cap are left out.
 */
#include "engine/audio/ambient_config.h"

#include <algorithm>
#include <cmath>

#include "engine/base/ascii.h"
#include "engine/vehicle/cfg_tokens.h"

namespace velk::audio {
namespace {

namespace cfg = vehicle::cfg;

// One trailing r or R is dropped before reading, so "0x20r" gives 0x20. Zero, fractions such as
// 1.5 and values past the 32-bit range give nothing, and the range test runs before the cast.
std::optional<std::uint32_t> ambientId(std::string_view token) {
    if (!token.empty() && (token.back() == 'r' || token.back() == 'R')) token.remove_suffix(1);
    const auto number = cfg::readNumber(token);
    if (!number || *number < 1 || *number > 4294967295.0 || std::trunc(*number) != *number) return std::nullopt;
    return std::uint32_t(*number);
}

// from/to at `index`, in hours, as seconds of the day; defaults when absent.
bool readWindow(cfg::Args args, std::size_t index, AmbientSound& sound) {
    // Having no window keeps the defaults 0 and 86400. A from without a to fails, and readSound
    // then drops the line.
    if (args.size() <= index) return true;
    const auto from = cfg::numberAt(args, index);
    const auto to = cfg::numberAt(args, index + 1);
    if (!from || !to) return false;
    // Hours are not range-checked, so 22 and 4 become 79200 and 14400 and stay a window that wraps
    // past midnight.
    sound.from = *from * 3600;
    sound.to = *to * 3600;
    return true;
}

std::optional<AmbientSound> readSound(cfg::Args args, bool random) {
    // A random line's min and max sit at 2 and 3, so its window starts at 4. A random line with
    // min but no max has 3 arguments and is rejected here.
    const std::size_t windowAt = random ? 4 : 2;
    if (args.size() < windowAt) return std::nullopt;
    AmbientSound sound;
    const auto id = ambientId(args[0]);
    const auto radius = cfg::numberAt(args, 1);
    // A radius of 0 is kept. The delays are not compared, so min may exceed max.
    if (!id || !radius || *radius < 0) return std::nullopt;
    sound.id = *id;
    sound.radius = *radius;
    if (random) {
        const auto minDelay = cfg::numberAt(args, 2);
        const auto maxDelay = cfg::numberAt(args, 3);
        if (!minDelay || !maxDelay) return std::nullopt;
        sound.minDelay = *minDelay;
        sound.maxDelay = *maxDelay;
    }
    if (!readWindow(args, windowAt, sound)) return std::nullopt;
    return sound;
}

}  // namespace

double AmbientConfig::largestRadius() const {
    // Gives 0 when there is neither a loop nor any random.
    double largest = loop ? loop->radius : 0;
    for (const AmbientSound& sound : randoms) largest = std::max(largest, sound.radius);
    return largest;
}

AmbientConfig readAmbientConfig(std::string_view cfgText) {
    AmbientConfig config;
    cfg::CfgLineReader reader(cfgText);
    cfg::CfgLine line;
    while (reader.next(line)) {
        const bool loop = equalsIgnoringAsciiCase(line.command, "sfx_loop");
        const bool random = equalsIgnoringAsciiCase(line.command, "sfx_random");
        if (!loop && !random) continue;
        const auto sound = readSound(line.args, random);
        if (!sound) continue;
        // A later sfx_loop overwrites. The first 16 randoms are kept and later ones ignored.
        if (loop) config.loop = *sound;
        else if (int(config.randoms.size()) < kMaxAmbientRandoms) config.randoms.push_back(*sound);
    }
    return config;
}

bool inDayWindow(double secondOfDay, double from, double to) {
    // With from == to the test below is always true, so such a window covers the whole day.
    if (from < to) return secondOfDay >= from && secondOfDay < to;
    // Worked example for 22h to 4h: 23h (82800) passes as at least from, 3h (10800) passes as
    // below to, and 12h (43200) fails both.
    return secondOfDay >= from || secondOfDay < to;
}

}  // namespace velk::audio
