// The sound of one game folder: the channel volumes, the music player and
// the scripts' effects, their natives, and the commands for the shell's
// audio graph. It lives with the game folder selection (the workbench's
// music panel uses it with no game running); a running game registers its
// natives and carries its commands in the change batch.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/audio/audio_commands.h"
#include "engine/audio/audio_levels.h"
#include "engine/audio/music_player.h"
#include "engine/audio/script_effects.h"
#include "engine/audio/sfx_table_natives.h"
#include "engine/data/resource_store.h"
#include "engine/script/natives/native_registry.h"

namespace velk::audio {

// The `sourcefile` of a resource whose pack is read; nothing otherwise.
std::optional<std::string> resourceSourceFile(ResourceStore& store, const std::string& pack, std::uint32_t id);

class GameAudio {
public:
    explicit GameAudio(ResourceStore& store);

    // Sound, SfxRef and the engine part's SfxTable natives. `resourceOf`
    // names the resource a script value (a ResourceRef, an SfxRef) stands for.
    Result<void> registerNatives(script::NativeRegistry& registry, ResourceOfValue resourceOf,
                                 std::function<double()> nowSeconds);

    AudioLevels& levels() { return levels_; }
    MusicPlayer& music() { return music_; }
    ScriptEffects& effects() { return effects_; }
    ResourceStore& store() { return *store_; }

    // The shell's reports.
    void voiceEnded(int voice) { effects_.ended(voice); }
    // Everything the shell should do since the last take: music first, then effects.
    AudioCommands takeCommands();
    // The player's state for the workbench: {"set","index","tracks","title","artist","album","path",
    // "playing","blocked","position","duration","volume","gameLevel","error"}.
    std::string musicStateJson() const;

private:
    ResourceStore* store_;
    AudioLevels levels_;
    MusicPlayer music_;
    ScriptEffects effects_;
};

}  // namespace velk::audio
