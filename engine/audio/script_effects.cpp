/*
 * Turns script effect requests into start and stop audio commands, queued until takeCommands
 * drains them. play maps pack and id to a sample path through the lookup, asks the start gate, and
 * records the voice. Keyed loops are also indexed by pack, id and key, so a repeat request gets
 * the same voice back. stop and ended release the voice, its one-shot count and its key, but only
 * stop queues a command.
 */
#include "engine/audio/script_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velk::audio {

double effectRate(double pitch) {
    // Zero and NaN mean no change; NaN must be caught first because std::clamp would pass it
    // through.
    if (std::isnan(pitch) || pitch == 0) return 1;
    return std::clamp(pitch, 0.1, 4.0);
}

double effectGain(double volume, const AudioLevels& levels) {
    const double gain = volume * levels.volume(AudioChannel::Effects) * levels.gameLevel();
    return std::isnan(gain) ? 0 : std::clamp(gain, 0.0, 1.0);
}

Result<int> ScriptEffects::play(const EffectRequest& request, double now) {
    const std::string pack = request.pack.empty() ? std::string(kDefaultEffectsPack) : request.pack;
    // Only the low 16 bits select the resource: 0x10012 looks up 0x12.
    const std::uint32_t id = request.id & 0xFFFF;
    const bool loop = request.flags & kEffectLoopFlag;
    const auto key = std::make_tuple(pack, id, request.key);
    if (loop && request.key != 0) {
        if (const auto it = keyedLoops_.find(key); it != keyedLoops_.end()) return it->second;
    }
    const std::optional<std::string> path = lookup_(pack, id);
    if (!path) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", id);
        return fail("SfxRef " + pack + ":0x" + hex + " has no audio source");
    }
    // A held-back start is not an error: voice 0 is returned and nothing is queued.
    if (!gate_.mayStart(*path, now)) return 0;
    gate_.started(*path, now, !loop);

    AudioCommand start;
    start.kind = AudioCommand::Kind::Start;
    start.voice = nextVoiceId();
    start.bus = AudioBus::Script;
    start.path = *path;
    start.loop = loop;
    start.rate = effectRate(request.pitch);
    start.gain = effectGain(request.volume, *levels_);
    if (request.position) {
        const double reference = std::max(1.0, request.distance);
        // A distance of 0.5 becomes reference 1 with max 20; a distance of 10 gives max 50.
        start.panner = AudioPanner{*request.position, reference, std::max(20.0, 5 * reference), 1};
    }
    Voice voice{*path, loop, std::nullopt};
    if (loop && request.key != 0) {
        voice.key = key;
        keyedLoops_[key] = start.voice;
    }
    voices_[start.voice] = std::move(voice);
    commands_.push_back(std::move(start));
    return commands_.back().voice;
}

void ScriptEffects::stop(int voice) {
    const auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    if (!it->second.loop) gate_.oneShotEnded(it->second.path);
    if (it->second.key) keyedLoops_.erase(*it->second.key);
    voices_.erase(it);
    AudioCommand stop;
    stop.kind = AudioCommand::Kind::Stop;
    stop.voice = voice;
    commands_.push_back(std::move(stop));
}

void ScriptEffects::ended(int voice) {
    const auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    if (!it->second.loop) gate_.oneShotEnded(it->second.path);
    if (it->second.key) keyedLoops_.erase(*it->second.key);
    voices_.erase(it);
}

}  // namespace velk::audio
