/*
 * Gives each traffic car a looping idle voice held in a VoiceSlot and keyed by an ever-increasing
 * id. addVoice records the car and starts its voice only once activate has run. apply pushes gain,
 * rate and position into the slot after every change. Commands gather in commands_ until
 * takeCommands. Being inactive or hidden drives the gain to 0 with the shorter silence time.
 */
#include "engine/audio/traffic_audio.h"

#include <algorithm>
#include <cmath>

namespace velk::audio {
namespace {

constexpr double kFollowTime = 0.1;
constexpr double kSilenceTime = 0.05;

}  // namespace

// Example: 2200 rpm gives 2, 0 gives the floor of 0.65, and 9999 is capped at 3.
double trafficVoiceRate(double rpm) { return std::clamp(rpm / 1100, 0.65, 3.0); }
// The throttle's sign is dropped, so reversing is as loud as driving: level 0.5 with throttle -1
// gives 0.5 × 0.14 = 0.07.
double trafficVoiceGain(double gameLevel, double throttle) { return gameLevel * (0.08 + 0.06 * std::abs(throttle)); }

Result<int> TrafficAudio::addVoice() {
    if (disposed_) return fail("Traffic audio disposed");
    // Ids start at 1 and are never reused, even after removeVoice.
    const int id = ++nextCar_;
    Car& car = cars_[id];
    if (activated_) start(car);
    return id;
}

void TrafficAudio::start(Car& car) {
    // With no callback or no sample the slot stays unstarted; the test with a false callback
    // expects later updates to queue nothing.
    if (!available_ || !available_(kTrafficIdleSound)) return;
    // The voice opens at gain 0; apply then raises it to the car's level.
    car.slot.start(commands_, {AudioBus::Traffic, kTrafficIdleSound, true, 0, trafficVoiceRate(car.rpm), 0,
                               kFollowTime, kFollowTime, AudioPanner{car.position, 4, 100, 1.2}, 850, 0.5});
}

void TrafficAudio::apply(Car& car) {
    const bool sounding = car.active && !hidden_;
    const double gain = sounding ? trafficVoiceGain(levels_->gameLevel(), car.throttle) : 0;
    // The gain moves with the quicker 0.05 time when silencing, while the rate always follows at
    // 0.1.
    car.slot.set(commands_, gain, trafficVoiceRate(car.rpm), sounding ? kFollowTime : kSilenceTime, kFollowTime,
                 car.position);
}

void TrafficAudio::setActive(int id, bool active) {
    const auto it = cars_.find(id);
    if (it == cars_.end()) return;
    it->second.active = active;
    apply(it->second);
}

void TrafficAudio::update(int id, const Vec3& position, double rpm, double throttle) {
    const auto it = cars_.find(id);
    if (it == cars_.end()) return;
    it->second.position = position;
    it->second.rpm = rpm;
    it->second.throttle = throttle;
    apply(it->second);
}

void TrafficAudio::removeVoice(int id) {
    const auto it = cars_.find(id);
    if (it == cars_.end()) return;
    // The voice fades briefly before the car is erased.
    it->second.slot.stop(commands_, kSilenceTime);
    cars_.erase(it);
}

void TrafficAudio::activate() {
    // Activation happens once, and never after dispose.
    if (activated_ || disposed_) return;
    activated_ = true;
    for (auto& [id, car] : cars_) {
        start(car);
        // apply runs right after start, so hidden or inactive cars start silent.
        apply(car);
    }
}

void TrafficAudio::setHidden(bool hidden) {
    hidden_ = hidden;
    for (auto& [id, car] : cars_) apply(car);
}

void TrafficAudio::dispose() {
    // Each slot is stopped with no fade time; disposed_ then makes addVoice fail.
    for (auto& [id, car] : cars_) car.slot.stop(commands_);
    cars_.clear();
    disposed_ = true;
}

}  // namespace velk::audio
