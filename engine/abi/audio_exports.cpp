/*
 * Keeps one game audio object, with the store it was built over, in a function-local static and
 * drives it through C exports. velk_audio_open creates it; the other exports find it through
 * current(), pass their arguments to its music player, levels or voices, and most end in
 * answerAudio, which drains the queued commands and adds the music state. forgetGameAudio empties
 * the static when that store is released, and the exports then fail until the next open.
 */
#include "engine/abi/audio_exports.h"

#include <memory>
#include <string>

#include "engine/abi/answer.h"
#include "engine/abi/core_memory.h"
#include "engine/abi/data_handles.h"

namespace {

struct OpenAudio {
    velk::ResourceStore* store = nullptr;
    std::unique_ptr<velk::audio::GameAudio> audio;
};

OpenAudio& openAudio() {
    static OpenAudio open;
    return open;
}

VelkStatus answerAudio() {
    velk::audio::GameAudio* audio = openAudio().audio.get();
    // Each export lands here when no audio is open, so they all fail with this message until
    // velk_audio_open.
    if (!audio) return velk::abi::answerError(velk::Error("No game folder for audio"));
    velk::JsonWriter json;
    json.beginObject().key("audio");
    velk::audio::writeAudioCommands(json, audio->takeCommands());
    std::string text = json.take();
    // The object is left open after the commands, so the music state, already JSON text, is
    // appended and the brace closed by hand.
    text += ",\"music\":" + audio->musicStateJson() + "}";
    return velk::abi::answer(std::move(text));
}

velk::audio::GameAudio* current() { return openAudio().audio.get(); }

}  // namespace

namespace velk::abi {

audio::GameAudio* gameAudioFor(ResourceStore* store) {
    OpenAudio& open = openAudio();
    if (!store) return nullptr;
    // A different store, or the same one after forgetGameAudio, gets a fresh object, which
    // destroys the previous one.
    if (open.store != store || !open.audio) {
        open.store = store;
        open.audio = std::make_unique<audio::GameAudio>(*store);
    }
    return open.audio.get();
}

void forgetGameAudio(const ResourceStore* store) {
    OpenAudio& open = openAudio();
    // Releasing any other source leaves the open audio alone.
    if (!store || open.store != store) return;
    open.audio.reset();
    open.store = nullptr;
}

}  // namespace velk::abi

extern "C" {

VelkStatus velk_audio_open(std::int32_t source) {
    velk::ResourceStore* store = velk::abi::dataSource(source);
    if (!store) return velk::abi::answerError(velk::Error("Game file source released"));
    velk::abi::gameAudioFor(store);
    return answerAudio();
}

VelkStatus velk_audio_music_control(std::int32_t action) {
    velk::audio::GameAudio* audio = current();
    if (!audio) return answerAudio();
    velk::audio::MusicPlayer& music = audio->music();
    switch (action) {
        case 0: music.prevTrack(); break;
        case 1:
            // An empty playlist switches to the menu set, with its result ignored; otherwise an
            // index below zero starts at the first track.
            if (music.playlist().empty()) (void)music.changeSet(velk::audio::kMusicSetMenu);
            else music.playIndex(music.index() < 0 ? 0 : music.index());
            break;
        case 2: music.nextTrack(); break;
        case 3: music.stop(); break;
        case 4: music.randomTrack(); break;
        default: return velk::abi::answerError(velk::Error("Unknown music action " + std::to_string(action)));
    }
    return answerAudio();
}

VelkStatus velk_audio_music_volume(double volume) {
    velk::audio::GameAudio* audio = current();
    if (!audio) return answerAudio();
    // The player is given the value the levels hold after setting, not the raw argument.
    if (auto set = audio->levels().setVolume(int(velk::audio::AudioChannel::Music), volume); !set)
        return velk::abi::answerError(set.error());
    audio->music().setVolume(audio->levels().volume(velk::audio::AudioChannel::Music));
    return answerAudio();
}

VelkStatus velk_audio_game_level(double level) {
    velk::audio::GameAudio* audio = current();
    if (!audio) return answerAudio();
    if (auto set = audio->levels().setGameLevel(level); !set) return velk::abi::answerError(set.error());
    return answerAudio();
}

VelkStatus velk_audio_music_event(std::int32_t kind, double position, double duration, const char* message,
                                  std::uint32_t messageSize) {
    velk::audio::GameAudio* audio = current();
    if (!audio) return answerAudio();
    velk::audio::MusicPlayer& music = audio->music();
    switch (kind) {
        case 0: music.started(); break;
        case 1: music.progress(position, duration); break;
        case 2: music.trackEnded(); break;
        case 3: music.blocked(std::string(message, messageSize)); break;
        case 4: music.decodeFailed(int(position)); break;
        // Unknown event kinds are ignored and still answer the state.
        default: break;
    }
    return answerAudio();
}

VelkStatus velk_audio_music_tags(const char* path, std::uint32_t pathSize, std::uint8_t* bytes, std::uint32_t size) {
    // Taken over before any check, so the block from velk_alloc is owned even when no audio is
    // open.
    const std::shared_ptr<const std::uint8_t> owned = velk::abi::adoptBlock(bytes);
    velk::audio::GameAudio* audio = current();
    if (!audio) return answerAudio();
    audio->music().tagBytesRead(std::string_view(path, pathSize), velk::Bytes(owned.get(), size));
    return answerAudio();
}

VelkStatus velk_audio_voice_ended(std::int32_t voice) {
    velk::audio::GameAudio* audio = current();
    if (!audio) return answerAudio();
    audio->voiceEnded(voice);
    return answerAudio();
}

VelkStatus velk_audio_take() { return answerAudio(); }
}
