/*
 * Compares batchJson's exact text for an empty batch, a filled one, both forms of the environment
 * map, and every state name.
 */
#include "engine/game/change_batch.h"

#include <gtest/gtest.h>

namespace velk::game {
namespace {

TEST(ChangeBatch, WritesTheFormThePageReads) {
    ChangeBatch empty;
    // A default batch writes only the four keys that are always present.
    EXPECT_EQ(batchJson(empty), R"({"state":"starting","console":[],"render":[],"files":[]})");

    ChangeBatch batch;
    batch.state = GameState::Running;
    // The quotes and the newline in the second message must come out escaped.
    batch.console = {{1250.5, "info", "Init.java completed"}, {1300, "error", "line \"one\"\nline two"}};
    script::render::RenderInstanceRecord removed;
    removed.nodeId = 7;
    removed.removed = true;
    batch.render = {removed};
    batch.files = {"Cars/Racers/Vespera.rpk"};
    SceneRequest scene;
    scene.mapPack = "maps/Harbor.rpk";
    scene.mapResourceId = 1;
    scene.start = ScenePose{1, 2, 3, 0.5};
    batch.scene = scene;
    // Colours are written as plain decimal numbers, so 0xFFEEDD appears as 16772829; the light's
    // node is not written.
    batch.light = script::render::SceneLight{.node = 3, .diffuse = 0xFFEEDD, .ambient = 0x203040, .specular = 0x010203};
    batch.exit = true;
    EXPECT_EQ(batchJson(batch),
              R"({"state":"running","console":[{"time":1250.5,"level":"info","message":"Init.java completed"},)"
              R"({"time":1300,"level":"error","message":"line \"one\"\nline two"}],"render":[{"node":7,"removed":true}],)"
              R"("files":["Cars/Racers/Vespera.rpk"],"scene":{"key":"maps/Harbor.rpk:1|||1.000,2.000,3.000,0.500",)"
              R"("map":{"pack":"maps/Harbor.rpk","id":1},"chassis":null,"start":[1,2,3,0.5],"car":null,"driving":false},)"
              R"("light":{"diffuse":16772829,"ambient":2109504,"specular":66051},"exit":true})");
}

TEST(ChangeBatch, TheEnvironmentMapIsItsSerialOrNullWhenCleared) {
    ChangeBatch batch;
    batch.envmap = std::optional<std::uint32_t>(4);
    EXPECT_EQ(batchJson(batch), R"({"state":"starting","console":[],"render":[],"files":[],"envmap":{"serial":4}})");
    // A set outer optional holding no serial writes null, unlike an unset envmap, which writes no
    // key.
    batch.envmap = std::optional<std::uint32_t>();
    EXPECT_EQ(batchJson(batch), R"({"state":"starting","console":[],"render":[],"files":[],"envmap":null})");
}

TEST(ChangeBatch, NamesEveryState) {
    const std::pair<GameState, std::string_view> names[] = {{GameState::Starting, "starting"},
                                                            {GameState::Running, "running"},
                                                            {GameState::Failed, "failed"},
                                                            {GameState::Exited, "exited"}};
    for (const auto& [state, name] : names) EXPECT_EQ(gameStateName(state), name);
}

}  // namespace
}  // namespace velk::game
