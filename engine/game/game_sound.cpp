// The running game's sound: the natives of Sound, SfxRef and the engine
// part's sound tables, over the game folder's GameAudio.
#include "engine/audio/game_audio.h"
#include "engine/game/game_runtime.h"
#include "engine/game/game_runtime_pieces.h"
#include "engine/script/java_runtime.h"
#include "engine/script/objects/object_native_support.h"

namespace velk::game {

// Uses the setup's GameAudio when one is given, otherwise builds one over the store; either way,
// registers the audio natives with a resource lookup and a clock.
Result<void> GameRuntime::registerAudio() {
    Pieces& pieces = *pieces_;
    if (setup_.audio) {
        pieces.audio = setup_.audio;
    } else {
        // ownAudio keeps the built GameAudio alive, so the plain pointer in audio stays valid for
        // as long as the pieces do.
        pieces.ownAudio = std::make_unique<audio::GameAudio>(*setup_.store);
        pieces.audio = pieces.ownAudio.get();
    }
    script::GameObjectStore* objects = pieces.objects.get();
    // Maps a script value to its pack path and id: a handle's resource location comes first, then
    // a marked resource, and otherwise there is no resource.
    const auto resourceOf = [objects](const java::JavaValue& value)
        -> std::optional<std::pair<std::string, std::uint32_t>> {
        const script::object_natives::HandleResource resource = script::object_natives::resourceOf(*objects, value);
        if (resource.location) return std::pair{resource.location->packPath, resource.location->id};
        if (const auto marked = script::object_natives::markedResource(*objects, value))
            return std::pair{marked->packPath, marked->id};
        return std::nullopt;
    };
    // The clock captures this, so each call reads the runtime's current now(), divided by 1000.
    return pieces.audio->registerNatives(pieces.scripts->runtime().natives(), resourceOf,
                                         [this] { return now() / 1000; });
}

audio::GameAudio& GameRuntime::audio() { return *pieces_->audio; }

}  // namespace velk::game
