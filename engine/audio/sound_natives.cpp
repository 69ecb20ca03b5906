/*
 * Registers the Sound class's channel and music-set constants and its natives on a script
 * registry, plus SfxRef.nplay and SfxRef.stop. Each Sound method is a name, argument types and a
 * body working on the music player and audio levels. registerMethod wraps the body and also
 * registers shorter overloads that fail by naming the first missing argument. The volume setters
 * validate the channel, change the levels, then push the music channel volume into the player.
 * nplay turns its receiver's resource and its arguments into an EffectRequest played at the
 * targets' current time.
 */
#include "engine/audio/sound_natives.h"

#include <cmath>

#include "engine/script/java/java_value.h"
#include "engine/script/natives/native_support.h"

namespace velk::audio {
namespace {

using java::JavaValue;
using script::NativeCall;
using Body = std::function<Result<JavaValue>(std::span<const JavaValue>)>;

// One Sound overload: the script name, the argument type names, and a body that takes only the
// call's arguments.
struct Method {
    std::string_view name;
    std::vector<std::string_view> types;
    Body body;
};

// Any non-number argument fails the call with this message instead of being coerced.
Result<double> numeric(const JavaValue& value) {
    if (!value.isNumber()) return fail("Sound argument must be numeric");
    return value.number();
}

JavaValue textOrNull(const std::optional<std::string>& text) {
    return text ? JavaValue::text(*text) : JavaValue::null(java::intern("String"));
}

// The bodies hold references to the targets' AudioLevels and MusicPlayer objects themselves, so
// those objects must outlive the registered natives.
std::vector<Method> soundMethods(SoundNativeTargets& t) {
    AudioLevels& levels = *t.levels;
    MusicPlayer& music = *t.music;
    const auto done = [] { return JavaValue::voidValue(); };
    const auto channelVolume = [&levels](std::span<const JavaValue> a,
                                         Result<void> (AudioLevels::*change)(int, double)) -> Result<JavaValue> {
        const double channel = TRY(numeric(a[0]));
        const double volume = TRY(numeric(a[1]));
        // The channel must be a whole number from 0 to 2: 1.5 and 3 fail, and the negated range
        // test also rejects NaN.
        if (!(channel >= 0 && channel <= 2) || std::trunc(channel) != channel)
            return fail("Invalid audio channel or volume");
        // The volume itself is judged by the levels method, whose failure passes straight out.
        TRY((levels.*change)(int(channel), volume));
        return JavaValue::voidValue();
    };
    // The music channel sets the player's volume directly.
    const auto followMusic = [&levels, &music] { music.setVolume(levels.volume(AudioChannel::Music)); };
    return {
        {"changeMusicSet", {"int"}, [&music, done](auto a) -> Result<JavaValue> {
             const double set = TRY(numeric(a[0]));
             // 1.5 fails the wholeness check; a whole number that names no set fails with the
             // number in the message.
             if (std::trunc(set) != set || !isMusicSet(int(set)))
                 return fail("Unknown Java music set " + java::formatNumber(set));
             TRY(music.changeSet(int(set)));
             return done();
         }},
        {"firstTrack", {}, [&music, done](auto) -> Result<JavaValue> { return music.firstTrack(), done(); }},
        {"nextTrack", {}, [&music, done](auto) -> Result<JavaValue> { return music.nextTrack(), done(); }},
        {"prevTrack", {}, [&music, done](auto) -> Result<JavaValue> { return music.prevTrack(), done(); }},
        {"randomTrack", {}, [&music, done](auto) -> Result<JavaValue> { return music.randomTrack(), done(); }},
        {"stopMusic", {}, [&music, done](auto) -> Result<JavaValue> { return music.stop(), done(); }},
        {"playTrack", {"int"}, [&music, done](auto a) -> Result<JavaValue> {
             // int() truncates toward zero, so 2.9 asks for index 2.
             music.playIndex(int(TRY(numeric(a[0]))));
             return done();
         }},
        {"playTrack", {"String"}, [&music, done](auto a) -> Result<JavaValue> {
             TRY(music.playPath(script::textArgument(a[0])));
             return done();
         }},
        {"getTotalTracks", {}, [&music](auto) -> Result<JavaValue> { return JavaValue::integer(int(music.playlist().size())); }},
        {"getNowPlaying", {}, [&music](auto) -> Result<JavaValue> { return JavaValue::integer(music.index()); }},
        {"getTrackIndex", {}, [&music](auto) -> Result<JavaValue> { return JavaValue::integer(music.index()); }},
        {"setVolume", {"int", "float"}, [channelVolume, followMusic](auto a) -> Result<JavaValue> {
             // followMusic runs only after a successful change, and it copies the music channel
             // volume whichever channel was changed.
             JavaValue result = TRY(channelVolume(a, &AudioLevels::setVolume));
             followMusic();
             return result;
         }},
        {"increaseVolume", {"int", "float"}, [channelVolume, followMusic](auto a) -> Result<JavaValue> {
             JavaValue result = TRY(channelVolume(a, &AudioLevels::increaseVolume));
             followMusic();
             return result;
         }},
        {"decreaseVolume", {"int", "float"}, [channelVolume, followMusic](auto a) -> Result<JavaValue> {
             JavaValue result = TRY(channelVolume(a, &AudioLevels::decreaseVolume));
             followMusic();
             return result;
         }},
        {"getVolume", {"int"}, [&levels](auto a) -> Result<JavaValue> {
             const double channel = TRY(numeric(a[0]));
             // Only wholeness is checked here; the channel range is left to levels.volume, whose
             // failure passes through.
             if (std::trunc(channel) != channel) return fail("Invalid audio channel or volume");
             return JavaValue::floating(float(TRY(levels.volume(int(channel)))));
         }},
        {"getTrackTitle", {}, [&music](auto) -> Result<JavaValue> {
             // Title and path are plain strings wrapped here, while artist and album are already
             // optional; with no current track the result is a null String.
             return textOrNull(music.track() ? std::optional(music.track()->title) : std::nullopt);
         }},
        {"getTrackArtist", {}, [&music](auto) -> Result<JavaValue> {
             return textOrNull(music.track() ? music.track()->artist : std::nullopt);
         }},
        {"getTrackAlbum", {}, [&music](auto) -> Result<JavaValue> {
             return textOrNull(music.track() ? music.track()->album : std::nullopt);
         }},
        {"getTrackPath", {}, [&music](auto) -> Result<JavaValue> {
             return textOrNull(music.track() ? std::optional(music.track()->path) : std::nullopt);
         }},
        {"getTrackPosition", {}, [&music](auto) -> Result<JavaValue> { return JavaValue::floating(float(music.positionSeconds())); }},
        {"getTrackDuration", {}, [&music](auto) -> Result<JavaValue> { return JavaValue::floating(float(music.durationSeconds())); }},
        {"enableDebugDump", {"ResourceRef"}, [](auto) -> Result<JavaValue> { return JavaValue::integer(0); }},
    };
}

// Registers the full overload plus one failing overload for each shorter prefix of its argument
// types.
Result<void> registerMethod(script::NativeRegistry& registry, const Method& method) {
    TRY(registry.registerNative(kSoundClass, method.name, method.types, [body = method.body](NativeCall& call) {
        return java::HostResult::from(body(call.arguments));
    }));
    // Shorter calls name the first argument they lack. A second overload
    // of the same name registers its shorter forms only once.
    for (std::size_t given = 0; given < method.types.size(); ++given) {
        // For setVolume(int, float), given 0 registers setVolume() failing with "missing argument
        // 1", and given 1 registers setVolume(int) failing with "missing argument 2".
        std::vector<std::string_view> types(method.types.begin(), method.types.begin() + given);
        const std::string message =
            "Sound." + std::string(method.name) + " missing argument " + std::to_string(given + 1);
        (void)registry.registerNative(kSoundClass, method.name, types, [message](NativeCall&) {
            return script::failure(message);
        });
    }
    return {};
}

// A value with no object gives no position, so the effect is not positional; a missing or
// non-numeric x, y or z reads as 0.
std::optional<Vec3> positionArgument(const JavaValue& value) {
    java::JavaObject* object = value.object();
    if (!object) return std::nullopt;
    Vec3 out{};
    const char* names[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        const JavaValue* field = object->find(java::intern(names[i]));
        out[i] = field && field->isNumber() ? field->number() : 0;
    }
    return out;
}

}  // namespace

Result<void> registerSoundNatives(script::NativeRegistry& registry, SoundNativeTargets targets) {
    // One heap copy of the targets, kept alive by the SfxRef lambdas that capture the pointer.
    auto shared = std::make_shared<SoundNativeTargets>(std::move(targets));
    // The constants scripts name the channels and sets by.
    const std::pair<std::string_view, int> constants[] = {
        {"CHANNEL_EFFECTS", 0},    {"CHANNEL_MUSIC", 1},     {"CHANNEL_ENGINE", 2},   {"MUSIC_SET_NONE", kMusicSetNone},
        {"MUSIC_SET_GARAGE", kMusicSetGarage}, {"MUSIC_SET_DRIVING", kMusicSetDriving}, {"MUSIC_SET_RACE", kMusicSetRace},
        {"MUSIC_SET_MENU", kMusicSetMenu},     {"MUSIC_SET_MISC", kMusicSetMisc},       {"MUSIC_SET_ANIM", kMusicSetAnim},
    };
    // Channel numbers 0 to 2 here match the range the volume setters accept.
    for (const auto& [name, value] : constants) TRY(registry.registerField(kSoundClass, name, JavaValue::integer(value)));
    for (const Method& method : soundMethods(*shared)) TRY(registerMethod(registry, method));

    TRY(registry.registerNative(
        kSfxRefClass, "nplay", {"Vector3", "float", "float", "float", "int", "int"},
        [shared](NativeCall& call) -> java::HostResult {
            const auto sfxFailure = [](const std::string& message) { return script::failure("SfxRef: " + message); };
            // The receiver must name a pack and id; otherwise the call fails as "SfxRef: no
            // resource".
            const auto resource = shared->sfxResource(call.receiver);
            if (!resource) return sfxFailure("no resource");
            const auto a = call.arguments;
            // Argument order: position, distance, pitch, volume, then flags and key truncated to
            // int.
            EffectRequest request{resource->first, resource->second, positionArgument(a[0]),
                                  java::arithmeticNumber(a[1]),     java::arithmeticNumber(a[2]),
                                  java::arithmeticNumber(a[3]),     int(java::arithmeticNumber(a[4])),
                                  int(java::arithmeticNumber(a[5]))};
            // A held-back start still returns voice 0 to the script; only a missing sample source
            // becomes a failure, prefixed "SfxRef: ".
            const Result<int> voice = shared->effects->play(request, shared->now());
            if (!voice) return sfxFailure(voice.error().message());
            return java::HostResult::value(JavaValue::integer(*voice));
        }));
    TRY(registry.registerNative(kSfxRefClass, "stop", {"int"}, [shared](NativeCall& call) {
        // Unknown voice numbers queue nothing; stopping a keyed loop frees its key for a new
        // start.
        shared->effects->stop(int(java::arithmeticNumber(call.arguments[0])));
        return script::voidResult();
    }));
    return {};
}

}  // namespace velk::audio
