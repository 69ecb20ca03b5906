// What the running game hands its shell after each call: the state, the
// script console's new lines, the render instances that changed, the files
// it waits for, the latest scene request and whether the scripts asked to
// quit. The page reads it as JSON; the command line prints it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_commands.h"
#include "engine/data/json_writer.h"
#include "engine/game/scene_request.h"
#include "engine/script/render/render_changes.h"
#include "engine/script/render/script_render.h"
#include "engine/ui/camera_motion.h"
#include "engine/ui/osd_changes.h"

namespace velk::game {

enum class GameState { Starting, Running, Failed, Exited };

std::string_view gameStateName(GameState state);

struct ConsoleLine {
    double timeMs = 0;   // on the game clock
    std::string level;   // "info", "error", "native"
    std::string message;
};

struct ChangeBatch {
    GameState state = GameState::Starting;
    std::vector<ConsoleLine> console;
    std::vector<script::render::RenderInstanceRecord> render;  // latest state of each instance that changed
    std::vector<std::string> files;     // game catalogue paths the core wants read
    std::optional<SceneRequest> scene;  // the latest scene request handed to the builder
    std::optional<script::render::SceneLight> light;  // the scene light, when the scripts changed it
    bool exit = false;                  // System.exit() ran: the shell asks the host to quit
    bool preventKey = false;            // the page suppresses the browser's default for the key it sent
    // The script camera, when it changed: null when the engine keeps the camera.
    std::optional<std::optional<ui::ScriptCamera>> camera;
    std::vector<ui::OsdElementRecord> osd;  // latest state of each OSD element that changed
    std::optional<ui::OsdStageRecord> stage;  // the OSD stage, when it changed
    // The scene's environment map, when it changed: its serial (the page asks
    // its bytes by velk_game_envmap), or null when it was cleared.
    std::optional<std::optional<std::uint32_t>> envmap;
    std::vector<audio::AudioCommand> audio;    // what the page's audio graph does (engine/audio/audio_commands.h)
};

// {"state":…,"console":[{"time","level","message"}…],"render":[…],"files":[…],"scene":{…}?,
//  "light":{"diffuse","ambient","specular"}?,"exit":true?,"preventKey":true?,
//  "camera":{"id","position":[x,y,z],"look":[x,y,z],"fov","near","far","smooth","pathChase"}|null?,
//  "osd":[…]?,"stage":{…}?,"envmap":{"serial"}|null?,"audio":[…]?}
//  (light colours as 0xRRGGBB numbers; OSD records and the stage as engine/ui/osd_changes.h writes them)
std::string batchJson(const ChangeBatch& batch);
// The request as the batch writes it:
// {"key","map":{"pack","id"},"chassis":{"pack","id"}|null,"start":[x,y,z,yaw]|null,"car":[…]|null,"driving"}
void writeSceneRequest(JsonWriter& out, const SceneRequest& request);
// The script camera as the batch writes it (null: the engine keeps the camera).
void writeScriptCamera(JsonWriter& out, const std::optional<ui::ScriptCamera>& camera);

}  // namespace velk::game
