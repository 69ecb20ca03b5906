// The pieces a GameRuntime is assembled from, shared by its source files
// (assembly, start-up, ticks). Not for use outside engine/game.
#pragma once

#include <memory>

#include "engine/audio/game_audio.h"
#include "engine/game/game_runtime.h"
#include "engine/game/periodic_tasks.h"
#include "engine/game/scene_poll.h"
#include "engine/script/game_scripts.h"
#include "engine/script/objects/object_store.h"
#include "engine/script/objects/resource_scripts.h"
#include "engine/script/render/render_changes.h"
#include "engine/script/render/script_render.h"
#include "engine/ui/camera_motion.h"
#include "engine/ui/input_system.h"
#include "engine/ui/osd_images.h"
#include "engine/ui/osd_layer.h"
#include "engine/ui/osd_mesh_extents.h"
#include "engine/ui/osd_scripts.h"
#include "engine/ui/scene_environment.h"
#include "engine/vehicle/chassis_natives.h"
#include "engine/vehicle/part_natives.h"

namespace velk::game {

// Until the map and car rooms build scenes, a request only goes into the
// batch: the shell sees what the scripts want on screen.
class ReportingSceneBuilder final : public SceneBuilder {
public:
    explicit ReportingSceneBuilder(std::optional<SceneRequest>& reported) : reported_(reported) {}
    void build(const SceneRequest& request, std::function<void(Result<void>)> done) override {
        reported_ = request;
        done({});
    }
    void tearDown() override {}

private:
    std::optional<SceneRequest>& reported_;
};

// The scene light the scripts set last, until the next batch takes it.
class BatchLightSink final : public script::render::SceneLightSink {
public:
    void sceneLightChanged(const script::render::SceneLight& light) override { latest = light; }
    std::optional<script::render::SceneLight> latest;
};

struct GameRuntime::Pieces {
    // Declared first, destroyed last: the natives announce into it.
    script::render::RenderChangeBatch renderChanges;
    // The render natives announce through the relay, which the OSD takes
    // over once it is made (rectangles and decal buttons never reach the scene).
    ui::RenderChangeRelay renderRelay{renderChanges};
    ui::OsdLayer osdLayer;
    BatchLightSink light;
    std::unique_ptr<script::GameScripts> scripts;
    std::unique_ptr<script::GameResourceScripts> resourceScripts;
    std::unique_ptr<script::GameObjectStore> objects;
    std::unique_ptr<vehicle::PartScripts> parts;  // the script side of car parts, over the object store
    std::unique_ptr<vehicle::ChassisScripts> chassis;  // the chassis natives, beside the parts
    std::unique_ptr<script::render::ScriptRender> render;  // render instances, cameras, animations, boxes
    std::unique_ptr<ui::InputSystem> input;  // keyboard, pointer, controllers, hotkeys
    ui::CameraMotion cameraMotion;
    std::optional<std::optional<ui::ScriptCamera>> sentCamera;  // the camera the last batch carried
    std::unique_ptr<ui::OsdImages> osdImages;
    std::unique_ptr<ui::OsdMeshExtents> osdMeshes;  // the sizes of decal buttons
    std::unique_ptr<ui::OsdScripts> osd;  // the scripts' on-screen display
    ui::SceneEnvironment environment;     // the scene's environment map
    std::unique_ptr<ReportingSceneBuilder> reportingBuilder;
    std::unique_ptr<ScenePoll> scenePoll;
    std::unique_ptr<PeriodicTasks> ticks;
    std::unique_ptr<audio::GameAudio> ownAudio;  // when the setup brought none
    audio::GameAudio* audio = nullptr;
};

}  // namespace velk::game
