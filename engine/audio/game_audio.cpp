/*
 * Ties one resource store to its audio. GameAudio owns the channel levels, a music player built
 * from the store's catalogue, and the script effects, which find their sample through
 * resourceSourceFile. registerNatives hands these same objects to the sound natives and the
 * SfxTable natives. takeCommands drains the music player and then the effects into one list, and
 * musicStateJson reads the player and the levels.
 */
#include "engine/audio/game_audio.h"

#include "engine/audio/sound_natives.h"
#include "engine/data/entry_properties.h"

namespace velk::audio {

std::optional<std::string> resourceSourceFile(ResourceStore& store, const std::string& pack, std::uint32_t id) {
    const auto resolved = store.resource(pack, id);
    // This yields nothing when the store cannot resolve the pack and id, or when the resolution
    // carries no entry.
    if (!resolved || !resolved->entry) return std::nullopt;
    return parseEntryProperties(resolved->entry->data).first("sourcefile");
}

// Members are initialised in declaration order (store_, levels_, music_, effects_), so levels_
// exists before effects_ receives it. The lambda reads store_ only when it is called, after
// construction.
GameAudio::GameAudio(ResourceStore& store)
    : store_(&store),
      music_(store.catalogue()),
      effects_(levels_, [this](const std::string& pack, std::uint32_t id) {
          return resourceSourceFile(*store_, pack, id);
      }) {}

Result<void> GameAudio::registerNatives(script::NativeRegistry& registry, ResourceOfValue resourceOf,
                                        std::function<double()> nowSeconds) {
    // resourceOf is copied into this lambda before it is moved into registerSfxTableNatives below;
    // swapping the two steps would hand the sound natives a moved-from function.
    SoundNativeTargets targets{&levels_, &music_, &effects_,
                               [resourceOf](const java::JavaValue& receiver) { return resourceOf(receiver); },
                               std::move(nowSeconds)};
    // If the sound natives fail, TRY returns at once and the SfxTable natives are not registered.
    TRY(registerSoundNatives(registry, std::move(targets)));
    TRY(registerSfxTableNatives(registry, std::move(resourceOf)));
    return {};
}

AudioCommands GameAudio::takeCommands() {
    AudioCommands out;
    for (const MusicCommand& music : music_.takeCommands()) {
        AudioCommand command;
        // Play and Stop map one to one, and every other music kind becomes MusicVolume; path and
        // volume are copied whatever the kind.
        command.kind = music.kind == MusicCommand::Kind::Play   ? AudioCommand::Kind::MusicPlay
                       : music.kind == MusicCommand::Kind::Stop ? AudioCommand::Kind::MusicStop
                                                                : AudioCommand::Kind::MusicVolume;
        command.path = music.path;
        command.gain = music.volume;
        out.push_back(std::move(command));
    }
    for (AudioCommand& effect : effects_.takeCommands()) out.push_back(std::move(effect));
    return out;
}

std::string GameAudio::musicStateJson() const {
    JsonWriter json;
    json.beginObject();
    json.key("set").value(std::int32_t(music_.set()));
    json.key("index").value(std::int32_t(music_.index()));
    json.key("tracks").value(std::uint64_t(music_.playlist().size()));
    const auto& track = music_.track();
    // A missing text is written as null rather than left out, so the object always has the same
    // keys.
    const auto optionalText = [&](const char* key, const std::optional<std::string>& text) {
        json.key(key);
        if (text) json.value(*text);
        else json.null();
    };
    // On a track, title and path are plain strings while artist and album are optional; with no
    // current track all four are null.
    optionalText("title", track ? std::optional(track->title) : std::nullopt);
    optionalText("artist", track ? track->artist : std::nullopt);
    optionalText("album", track ? track->album : std::nullopt);
    optionalText("path", track ? std::optional(track->path) : std::nullopt);
    json.key("playing").value(music_.playing());
    json.key("blocked").value(music_.isBlocked());
    json.key("position").value(music_.positionSeconds());
    json.key("duration").value(music_.durationSeconds());
    json.key("volume").value(levels_.volume(AudioChannel::Music));
    json.key("gameLevel").value(levels_.gameLevel());
    json.key("error").value(music_.error());
    json.endObject();
    return json.take();
}

}  // namespace velk::audio
