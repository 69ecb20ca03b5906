// What the running game hands its shell after each call: the state, the
// script console's new lines, the render instances that changed, the files
// it waits for, the latest scene request and whether the scripts asked to
// quit. The page reads it as JSON; the command line prints it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/json_writer.h"
#include "engine/game/scene_request.h"
#include "engine/script/render/render_changes.h"
#include "engine/script/render/script_render.h"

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
};

// {"state":…,"console":[{"time","level","message"}…],"render":[…],"files":[…],"scene":{…}?,
//  "light":{"diffuse","ambient","specular"}?,"exit":true?} (light colours as 0xRRGGBB numbers)
std::string batchJson(const ChangeBatch& batch);
// The request as the batch writes it:
// {"key","map":{"pack","id"},"chassis":{"pack","id"}|null,"start":[x,y,z,yaw]|null,"car":[…]|null,"driving"}
void writeSceneRequest(JsonWriter& out, const SceneRequest& request);

}  // namespace velk::game
