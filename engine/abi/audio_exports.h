// The sound of the selected game folder (engine/audio/game_audio.h): the
// music player the workbench's music panel drives and the running game's
// scripts share, and the reports of the page's audio graph.
//
// Every export answers (VELK_OK) what the page's audio graph does next and
// the player's state, as JSON:
//   {"audio": [audio commands, engine/audio/audio_commands.h],
//    "music": {"set","index","tracks","title","artist","album","path","playing","blocked",
//              "position","duration","volume","gameLevel","error"}}
// A call before velk_audio_open fails "No game folder for audio".
#pragma once

#include <cstdint>

#include "engine/abi/exports.h"
#include "engine/audio/game_audio.h"

namespace velk::abi {

// The sound of a game file source: the one velk_audio_open made for it, or a
// new one (replacing the last) when the source is another.
audio::GameAudio* gameAudioFor(ResourceStore* store);
// Drops the sound of a source that is being released: it reads through the
// source's store, which is about to go.
void forgetGameAudio(const ResourceStore* store);

}  // namespace velk::abi

extern "C" {

// The sound of a game file source handle (engine/abi/data_exports.h); a
// source already open keeps its player. Fails "Game file source released".
VELK_EXPORT("velk_audio_open") VelkStatus velk_audio_open(std::int32_t source);
// The music panel: 0 previous, 1 play (the first track of the playlist, or the
// menu set when none is chosen), 2 next, 3 stop, 4 random.
VELK_EXPORT("velk_audio_music_control") VelkStatus velk_audio_music_control(std::int32_t action);
// The music channel volume (0..1, the player follows it); "Invalid audio channel or volume".
VELK_EXPORT("velk_audio_music_volume") VelkStatus velk_audio_music_volume(double volume);
// The game sound level (0..1); "Invalid game sound volume".
VELK_EXPORT("velk_audio_game_level") VelkStatus velk_audio_game_level(double level);
// The music element's reports: 0 playing (a start succeeded), 1 progress
// (position, duration in seconds), 2 ended, 3 blocked (message: the web
// view's refusal), 4 decode error (position holds the media error code).
VELK_EXPORT("velk_audio_music_event")
VelkStatus velk_audio_music_event(std::int32_t kind, double position, double duration, const char* message,
                                  std::uint32_t messageSize);
// The first bytes (up to 64 KiB, a block from velk_alloc the core takes
// over) of the music file at `path`, for its ID3 tag.
VELK_EXPORT("velk_audio_music_tags")
VelkStatus velk_audio_music_tags(const char* path, std::uint32_t pathSize, std::uint8_t* bytes, std::uint32_t size);
// A voice of the scripts' effects ended (its one-shot finished or its start failed).
VELK_EXPORT("velk_audio_voice_ended") VelkStatus velk_audio_voice_ended(std::int32_t voice);
// Only the answer: the commands and state since the last call.
VELK_EXPORT("velk_audio_take") VelkStatus velk_audio_take();
}
