// A low idle voice for each traffic car: one looping sample through a
// low-pass filter and a panner, its rate following the car's rpm and its
// gain the game sound level and the throttle while the car is active and
// the page visible.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/audio/audio_levels.h"
#include "engine/audio/voice_slot.h"
#include "engine/base/result.h"

namespace velk::audio {

inline constexpr const char* kTrafficIdleSound = "sound/wav/engine/idle.wav";

double trafficVoiceRate(double rpm);
double trafficVoiceGain(double gameLevel, double throttle);

class TrafficAudio {
public:
    TrafficAudio(const AudioLevels& levels, std::function<bool(const std::string&)> available)
        : levels_(&levels), available_(std::move(available)) {}

    // A voice for one car; "Traffic audio disposed" after dispose. Without
    // the idle sample the voice stays silent (traffic voices are skipped).
    Result<int> addVoice();
    void setActive(int car, bool active);
    void update(int car, const Vec3& position, double rpm, double throttle);
    void removeVoice(int car);

    void activate();  // after a user gesture: the voices start
    void setHidden(bool hidden);
    void dispose();

    AudioCommands takeCommands() { return std::exchange(commands_, {}); }
    std::size_t voiceCount() const { return cars_.size(); }

private:
    struct Car {
        bool active = true;
        Vec3 position{};
        double rpm = 0;
        double throttle = 0;
        VoiceSlot slot;
    };
    void apply(Car& car);
    void start(Car& car);

    const AudioLevels* levels_;
    std::function<bool(const std::string&)> available_;
    std::map<int, Car> cars_;
    int nextCar_ = 0;
    bool activated_ = false;
    bool hidden_ = false;
    bool disposed_ = false;
    AudioCommands commands_;
};

}  // namespace velk::audio
