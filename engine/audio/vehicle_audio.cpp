/*
 * Turns each frame's VehicleAudioState into AudioCommands queued until takeCommands. The
 * constructor keeps only engine and exhaust voices whose samples exist. activate starts those
 * loops and the wind. update first reconciles the three bus gains and, only while active, drives
 * the engine, wind and per-wheel loops. It always tracks the ignition edge, the sharp-skid arming
 * and the collision timer, so a one-shot cannot fire late on activation. dispose stops every loop
 * and clears active_.
 */
#include "engine/audio/vehicle_audio.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/engine_voice_mix.h"

namespace velk::audio {

namespace vehicle_sounds {
// Road, and any value not listed, falls through to the asphalt pair.
SurfacePair surfaceSounds(vehicle::SurfaceKind surface) {
    switch (surface) {
        case vehicle::SurfaceKind::Grass: return {"sound/wav/surface/Fld.wav", "sound/wav/surface/Slip.wav"};
        case vehicle::SurfaceKind::Dirt: return {"sound/wav/surface/Kavics.wav", "sound/wav/surface/skid_sand.wav"};
        case vehicle::SurfaceKind::Road: break;
    }
    return {"sound/wav/surface/Wheel_Asphalt.wav", "sound/wav/surface/Slip3.wav"};
}
}  // namespace vehicle_sounds

namespace {

constexpr double kMasterTime = 0.05;
constexpr double kBusTime = 0.08;
constexpr double kEngineGainTime = 0.07;
constexpr double kEngineRateTime = 0.05;
constexpr double kWindTime = 0.14;
constexpr double kSurfaceFade = 0.02;
constexpr double kCollisionInterval = 0.16;
constexpr double kCueMinSpeed = 1.6;
constexpr double kCueMinImpulse = 180;

// Distances come from the resource; the rolloff is fixed at 0.25.
AudioPanner engineVoicePanner(const EngineVoiceSource& source, const Vec3& place) {
    return {place, source.refDistance, source.maxDistance, 0.25};
}

}  // namespace

// Silent up to speed 11 and full 0.18 from 53; speed 32 gives 0.5 × 0.18 = 0.09.
double windGain(double speed) { return std::clamp((speed - 11) / 42, 0.0, 1.0) * 0.18; }
// 0.8 at rest, rising to the cap of 1.6 from speed 72.
double windRate(double speed) { return std::clamp(0.8 + speed / 90, 0.8, 1.6); }
// No tyre contact, no rolling sound. Otherwise it starts past speed 1 in either direction and
// reaches 0.12 at 31.
double rollingGain(const WheelAudioState& wheel) {
    if (!wheel.contact) return 0;
    return std::clamp((std::abs(wheel.rollingSpeed) - 1) / 30, 0.0, 1.0) * 0.12;
}
// Full skid volume up to speed 8, falling linearly to 0.45 from speed 30 on.
double skidSpeedFactor(double speed) { return 1 - 0.55 * std::clamp((speed - 8) / 22, 0.0, 1.0); }
// Slip and lateral speed combine as a vector: slip 6 and lateral 8 give slide 10, so gain is 0.8 ×
// 0.3 = 0.24 at speed 8 or below.
double skidGain(const WheelAudioState& wheel, double speed) {
    if (!wheel.contact) return 0;
    const double slide = std::sqrt(wheel.slipSpeed * wheel.slipSpeed + wheel.lateralSpeed * wheel.lateralSpeed);
    return std::clamp((slide - 2) / 10, 0.0, 1.0) * 0.3 * skidSpeedFactor(speed);
}

VehicleAudio::VehicleAudio(VehicleAudioSetup setup, const AudioLevels& levels)
    : setup_(std::move(setup)), levels_(&levels) {
    // Sources are moved out of setup_ and the vector is cleared, so only engineVoices_ holds them
    // afterwards.
    for (EngineVoiceSource& source : setup_.engineVoices) {
        const int table = source.item.table;
        if (table != kEngineTable && table != kExhaustTable) continue;
        if (!has(source.path)) continue;
        engineVoices_.push_back({std::move(source), {}});
    }
    setup_.engineVoices.clear();
}

// Each active slot adds 1, since the bools convert to 0 or 1.
int VehicleAudio::loopCount() const {
    int count = wind_.active();
    for (const EngineVoice& voice : engineVoices_) count += voice.slot.active();
    for (const WheelVoices& wheel : wheels_) count += wheel.rolling.active() + wheel.skid.active();
    return count;
}

void VehicleAudio::activate() {
    if (active_) return;
    active_ = true;
    for (EngineVoice& voice : engineVoices_) {
        // Engine voices sit at the engine block and exhaust voices at the tail; both places are in
        // the car's frame until update transforms them.
        const Vec3 place = voice.source.item.table == kEngineTable ? setup_.engineBlock : kExhaustPlace;
        // Loops open at gain 0; updateEngine sets their real gain on the next update.
        voice.slot.start(commands_, {AudioBus::Engine, voice.source.path, true, 0, 1, 0, kEngineGainTime,
                                     kEngineRateTime, engineVoicePanner(voice.source, place)});
    }
    if (has(vehicle_sounds::kWind))
        wind_.start(commands_, {AudioBus::Effects, vehicle_sounds::kWind, true, 0, 0.8, 0, kWindTime, kWindTime});
}

// Only recorded; the master bus changes at the next update.
void VehicleAudio::suspend(bool hidden) { hidden_ = hidden; }

void VehicleAudio::dispose() {
    for (EngineVoice& voice : engineVoices_) voice.slot.stop(commands_);
    wind_.stop(commands_);
    for (WheelVoices& wheel : wheels_) {
        wheel.rolling.stop(commands_);
        wheel.skid.stop(commands_);
    }
    active_ = false;
}

void VehicleAudio::update(const VehicleAudioState& state, bool muted) {
    // Buses are reconciled even before activation, so the first active frame already has the right
    // levels.
    updateBuses(muted);
    if (active_) {
        updateEngine(state);
        updateWind(state);
        updateWheels(state);
    }
    // One-shots and the sharp skid's arming follow the car even before the
    // loops start, so that an early crash does not replay later.
    if (state.cranking && !wasCranking_ && active_ && has(vehicle_sounds::kIgnition))
        oneShot(AudioBus::Engine, vehicle_sounds::kIgnition, 0.75, 1, 0,
                vehicle::transformPoint(state.pose, setup_.engineBlock));
    // Stored every frame, so cranking that began before activate does not play ignition on
    // activation.
    wasCranking_ = state.cranking;
    updateSharpSkid(state);
    updateCollisions(state);
}

void VehicleAudio::updateBuses(bool muted) {
    // Order matches buses below: master follows the hidden page, while engine and effects follow
    // mute and their channel volumes.
    const std::array<double, 3> gains = {hidden_ ? 0 : levels_->gameLevel(),
                                         muted ? 0 : levels_->volume(AudioChannel::Engine),
                                         muted ? 0 : levels_->volume(AudioChannel::Effects)};
    const AudioBus buses[] = {AudioBus::Master, AudioBus::Engine, AudioBus::Effects};
    for (int i = 0; i < 3; ++i) {
        // Only changes queue a command; busGains_ starts at -1, so the first update sends all
        // three.
        if (gains[i] == busGains_[i]) continue;
        busGains_[i] = gains[i];
        AudioCommand command;
        command.kind = AudioCommand::Kind::BusGain;
        command.bus = buses[i];
        command.gain = gains[i];
        command.timeConstant = i == 0 ? kMasterTime : kBusTime;
        commands_.push_back(std::move(command));
    }
}

void VehicleAudio::updateEngine(const VehicleAudioState& state) {
    // A stopped or powerless engine still gets rate and position updates, at gain 0.
    const bool sounding = state.engineRunning && state.enginePower > 0;
    const Vec3 block = vehicle::transformPoint(state.pose, setup_.engineBlock);
    const Vec3 tail = vehicle::transformPoint(state.pose, kExhaustPlace);
    // Weights are computed per table, so engine and exhaust items blend only among themselves;
    // items and voices stay parallel, so weights[i] belongs to voices[i].
    for (int table : {kEngineTable, kExhaustTable}) {
        std::vector<EngineSoundItem> items;
        std::vector<EngineVoice*> voices;
        for (EngineVoice& voice : engineVoices_) {
            if (voice.source.item.table != table) continue;
            items.push_back(voice.source.item);
            voices.push_back(&voice);
        }
        if (items.empty()) continue;
        const std::vector<double> weights = engineItemWeights(items, state.rpm);
        const double level = engineTableLevel(table, setup_.exhaustMinVolume, state.throttle);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const double volume = engineItemVolume(items[i], weights[i], state.rpm);
            const double gain = sounding ? engineVoiceGain(level, volume, state.enginePower) : 0;
            voices[i]->slot.set(commands_, gain, engineVoiceRate(state.rpm, items[i].referenceRpm), kEngineGainTime,
                                kEngineRateTime, table == kEngineTable ? block : tail);
        }
    }
}

void VehicleAudio::updateWind(const VehicleAudioState& state) {
    wind_.set(commands_, windGain(state.speed), windRate(state.speed), kWindTime, kWindTime);
}

void VehicleAudio::updateWheels(const VehicleAudioState& state) {
    // The list only grows; wheels beyond the current state keep their last settings.
    if (wheels_.size() < state.wheels.size()) wheels_.resize(state.wheels.size());
    for (std::size_t i = 0; i < state.wheels.size(); ++i) {
        const WheelAudioState& wheel = state.wheels[i];
        WheelVoices& voices = wheels_[i];
        // On a wheel's first frame or a surface change, the old pair fades out over 0.02 and the
        // new surface's pair starts.
        if (!voices.started || voices.surface != wheel.surface) {
            // A new surface stops the old pair and starts its own.
            voices.rolling.stop(commands_, kSurfaceFade);
            voices.skid.stop(commands_, kSurfaceFade);
            const auto pair = vehicle_sounds::surfaceSounds(wheel.surface);
            if (has(pair.rolling))
                voices.rolling.start(commands_, {AudioBus::Effects, pair.rolling, true, 0, 1, 0, 0, 0,
                                                 AudioPanner{wheel.contactPoint, 2, 45, 0.25}});
            if (has(pair.skid))
                voices.skid.start(commands_, {AudioBus::Effects, pair.skid, true, 0, 1, 0, 0, 0,
                                              AudioPanner{wheel.contactPoint, 2, 55, 0.25}});
            voices.started = true;
            voices.surface = wheel.surface;
        }
        voices.rolling.set(commands_, rollingGain(wheel), 1, 0.05, 0.05, wheel.contactPoint);
        voices.skid.set(commands_, skidGain(wheel, state.speed), 1, 0.05, 0.05, wheel.contactPoint);
    }
}

// Picks the wheel with the largest absolute lateral speed; on a tie the first wheel wins.
void VehicleAudio::updateSharpSkid(const VehicleAudioState& state) {
    const WheelAudioState* sliding = nullptr;
    for (const WheelAudioState& wheel : state.wheels)
        if (!sliding || std::abs(wheel.lateralSpeed) > std::abs(sliding->lateralSpeed)) sliding = &wheel;
    const double lateral = sliding ? std::abs(sliding->lateralSpeed) : 0;
    // Hysteresis: re-arms when slow (9 or below) or when lateral is 1.6 or below, and fires once
    // past 14 and 3.4. At speed 20 and lateral 4 it plays at 0.62 × (1 − 0.55 × 12/22) = 0.434,
    // then stays quiet until it re-arms.
    if (state.speed <= 9 || lateral <= 1.6) sharpSkidArmed_ = true;
    if (!sharpSkidArmed_ || state.speed <= 14 || lateral <= 3.4) return;
    sharpSkidArmed_ = false;
    // sliding is non-null here, since lateral above 3.4 needs a wheel.
    if (active_ && has(vehicle_sounds::kSharpSkid))
        oneShot(AudioBus::Effects, vehicle_sounds::kSharpSkid, 0.62 * skidSpeedFactor(state.speed), 1, 0,
                sliding->contactPoint);
}

void VehicleAudio::updateCollisions(const VehicleAudioState& state) {
    const CollisionHit* strongest = nullptr;
    // Weak contacts are ignored; the strongest hit is the one with the largest speed × impulse.
    for (const CollisionHit& hit : state.collisions) {
        if (hit.speed < kCueMinSpeed || hit.impulse < kCueMinImpulse) continue;
        if (!strongest || hit.speed * hit.impulse > strongest->speed * strongest->impulse) strongest = &hit;
    }
    // At most one cue per 0.16 s; lastCollision_ starts far in the past, so the first hit passes.
    // The timer also advances while inactive, so a hit before activation is not replayed.
    if (!strongest || state.time - lastCollision_ < kCollisionInterval) return;
    lastCollision_ = state.time;
    if (!active_) return;
    const double speed = strongest->speed;
    // Example: speed 11 gives s = 0.5 and rate 0.9 + 11/90 ≈ 1.02, so the collision plays at gain
    // 0.56. Because speed is above 7, the metal hit also plays, at 0.3.
    const double s = std::clamp((speed - 2) / 18, 0.0, 1.0);
    const double rate = std::clamp(0.9 + speed / 90, 0.9, 1.12);
    oneShot(AudioBus::Collisions, vehicle_sounds::kCollision, 0.32 + 0.48 * s, rate, 0.03, strongest->point);
    if (speed > 7) oneShot(AudioBus::Collisions, vehicle_sounds::kMetalHit, 0.15 + 0.3 * s, 0.93 * rate, 0.02, strongest->point);
    if (speed > 14) oneShot(AudioBus::Collisions, vehicle_sounds::kHeavyHit, 0.25, 1.05 * rate, 0.06, strongest->point);
}

void VehicleAudio::oneShot(AudioBus bus, const std::string& path, double gain, double rate, double offset,
                           const Vec3& place) {
    // Any missing sample, including the collision sample, is skipped without a command.
    if (!has(path)) return;
    startOneShot(commands_, {bus, path, false, gain, rate, offset, 0, 0, AudioPanner{place, 3, 70, 0.25}});
}

}  // namespace velk::audio
