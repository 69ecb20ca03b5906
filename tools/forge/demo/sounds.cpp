// Generated sounds: the engine's samples at several reference rpms, the
// car's effects (ignition, wind, tyres on three surfaces, skids, collision
// hits, the traffic idle), a horn, and the WAV tracks of the music sets.
#include <cmath>
#include <numbers>

#include "tools/forge/demo/demo_game.h"
#include "tools/forge/demo/music_sets.h"
#include "tools/forge/demo/sound_synth.h"
#include "tools/forge/writers/wav_writer.h"

namespace velk::forge {
namespace {

using sound_synth::kRate;
using sound_synth::Samples;

Samples horn() {
    Samples out(kRate / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const double envelope = std::min(1.0, t * 40) * std::min(1.0, (0.5 - t) * 40);
        const double tone = std::sin(2 * std::numbers::pi * 420 * t) + std::sin(2 * std::numbers::pi * 525 * t);
        out[i] = sound_synth::sample(0.35 * envelope * tone);
    }
    return out;
}

ForgedFile wav(std::string path, const Samples& samples) { return {std::move(path), encodeWav(samples, kRate)}; }

}  // namespace

std::vector<ForgedFile> demoSounds() {
    using namespace sound_synth;
    std::vector<ForgedFile> files = {
        // The demo engine's samples, each recorded (made) at its reference rpm.
        wav("sound/engine/demo_idle_900.wav", engineTone(900, 0.9)),
        wav("sound/engine/demo_mid_3000.wav", engineTone(3000, 1.0)),
        wav("sound/engine/demo_high_5500.wav", engineTone(5500, 1.1)),
        wav("sound/engine/demo_exhaust_2000.wav", exhaustRumble(2000)),
        wav("sound/engine/vespera_loop.wav", engineTone(1800, 1.0)),
        wav("sound/horn/horn_01.wav", horn()),
        wav("sound/wav/engine/ignition.wav", ignition()),
        wav("sound/wav/engine/idle.wav", engineTone(1100, 0.7)),
        wav("sound/wav/Air.wav", filteredNoise(1, 0.02, 0.5, 11)),
        // Tyres: a rolling hum and a skid per surface, and the sharp skid.
        wav("sound/wav/surface/Wheel_Asphalt.wav", filteredNoise(1, 0.05, 0.45, 21)),
        wav("sound/wav/surface/Slip3.wav", skidSqueal(1, 820, 31)),
        wav("sound/wav/surface/Fld.wav", filteredNoise(1, 0.12, 0.4, 22)),
        wav("sound/wav/surface/Slip.wav", filteredNoise(1, 0.3, 0.5, 32)),
        wav("sound/wav/surface/Kavics.wav", gravel(1, 23)),
        wav("sound/wav/surface/skid_sand.wav", filteredNoise(1, 0.5, 0.55, 33)),
        wav("sound/wav/surface/skid_ok.wav", skidSqueal(0.6, 960, 34)),
        // Hits: a thud, a metal clank and a heavy crash.
        wav("sound/wav/collision/Collision.wav", impact(0.5, 70, 0.35, 41)),
        wav("sound/wav/collision/MetalHit2.WAV", impact(0.6, 430, 0.6, 42)),
        wav("sound/wav/collision/Metal_plane_hit_04.WAV", impact(0.9, 190, 0.9, 43)),
    };
    for (ForgedFile& track : demoMusicWavs()) files.push_back(std::move(track));
    return files;
}

}  // namespace velk::forge
