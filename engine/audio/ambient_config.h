// The sounds an object type gives off, from its CFG lines:
//   sfx_loop   id radius [from to]
//   sfx_random id radius min max [from to]
// id is a resource id (a trailing "r" ignored, a positive 32-bit integer),
// radius >= 0 metres, min/max the delay between randoms in seconds (default
// 1), from/to the hours of the day it sounds (default 0 and 24), kept as
// seconds of the day. One loop and at most 16 randoms per type; lines that
// do not read are left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velk::audio {

inline constexpr int kMaxAmbientRandoms = 16;
inline constexpr double kSecondsPerDay = 86400;

struct AmbientSound {
    std::uint32_t id = 0;
    double radius = 0;
    double minDelay = 1;
    double maxDelay = 1;
    double from = 0;               // seconds of the day
    double to = kSecondsPerDay;    // seconds of the day
    friend bool operator==(const AmbientSound&, const AmbientSound&) = default;
};

struct AmbientConfig {
    std::optional<AmbientSound> loop;
    std::vector<AmbientSound> randoms;
    bool empty() const { return !loop && randoms.empty(); }
    double largestRadius() const;
};

AmbientConfig readAmbientConfig(std::string_view cfgText);

// Whether a second of the day lies in [from, to), or, for a window with
// from >= to, in the part of it that wraps past midnight.
bool inDayWindow(double secondOfDay, double from, double to);

}  // namespace velk::audio
