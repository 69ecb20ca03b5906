// The ambience of a loaded map: every placed object whose type has
// sfx_loop or sfx_random lines becomes an emitter, filed in 64 m cells.
// A clock that runs with the script time scale schedules them: every 0.25 s
// (or when the listener moved more than 4 m) the emitters near the listener
// are collected, nearest first; every 0.25 s each near emitter keeps its
// loop playing while the time of day lies in the loop's window and the
// listener is within reach, and fires its randoms when their time comes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/ambient_audio.h"
#include "engine/audio/ambient_config.h"

namespace velk::audio {

inline constexpr double kAmbientCellSize = 64;
inline constexpr double kAmbientReach = 250;  // metres beyond an emitter's radius it is still scheduled
inline constexpr double kAmbientTick = 0.25;

class MapAmbience {
public:
    explicit MapAmbience(AmbientAudio& audio, std::uint64_t seed = 0x5DEECE66Dull) : audio_(&audio), random_(seed | 1) {}

    void add(const std::string& pack, const Vec3& position, const AmbientConfig& config);
    // frameSeconds: the real time since the last update; secondOfDay: the
    // game's time of day; timeScale: the scripts' time scale (≤ 0 pauses).
    void update(double frameSeconds, const Vec3& listener, double secondOfDay, double timeScale);
    void dispose();

    double clock() const { return clock_; }
    std::size_t emitterCount() const { return emitters_.size(); }
    std::size_t nearCount() const { return near_.size(); }
    // The emitters collected last, nearest first (indices in adding order).
    const std::vector<std::uint32_t>& nearEmitters() const { return near_; }

private:
    struct Emitter {
        std::string pack;
        Vec3 position{};
        AmbientConfig config;
        double largestRadius = 0;
        double nextRandom = 0;
        double loopStarted = -1e300;
        int chosenRandom = 0;
        int loopVoice = 0;
        bool near = false;
    };
    using CellKey = std::int64_t;
    static CellKey cellOf(double x, double z);
    double uniform(double low, double high);
    void collect(const Vec3& listener);
    void schedule(Emitter& emitter, const Vec3& listener, double secondOfDay);

    AmbientAudio* audio_;
    std::vector<Emitter> emitters_;
    std::unordered_map<CellKey, std::vector<std::uint32_t>> cells_;
    std::vector<std::uint32_t> near_;
    double largestRadius_ = 0;
    double clock_ = 0;
    double lastCollect_ = -1e300;
    double lastSchedule_ = -1e300;
    Vec3 collectedAt_{};
    std::uint64_t random_;
};

}  // namespace velk::audio
