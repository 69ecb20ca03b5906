/*
 * Checks the three ways a render instance record leaves the script side: as a JSON object from
 * writeRenderRecord, as one text line from renderRecordLine, and through a RenderChangeBatch that
 * merges repeated changes to the same node. carInstance builds one fully populated record that the
 * cases copy and vary, and json runs a single record through a fresh JsonWriter so each case
 * compares one whole string. The batch test feeds renderChanged calls and reads take, which hands
 * back the pending records and leaves the batch empty for the next round.
 */
#include "engine/script/render/render_changes.h"

#include <gtest/gtest.h>

namespace velk::script::render {
namespace {

// Every field differs from its default, so a dropped or swapped field shows in the expected text;
// the alias holds quotes to exercise escaping in both the JSON and the text form.
RenderInstanceRecord carInstance() {
    RenderInstanceRecord record;
    record.nodeId = 7;
    record.parentNodeId = 3;
    record.alias = "car \"one\"";
    record.meshPack = "cars/vespera.rpk";
    // 0x10 shows as 16 in the JSON expectations and as the zero-padded 0x0010 in the text line.
    record.meshResourceId = 0x10;
    record.position = {1.5f, -2, 0.25f};
    record.orientation = {0.5f, 0, -1};
    record.meshScale = {1, 2, 1};
    return record;
}

// A new writer per call, so no output from an earlier case leaks into the next comparison.
std::string json(const RenderInstanceRecord& record) {
    JsonWriter out;
    writeRenderRecord(out, record);
    return out.take();
}

TEST(RenderChanges, RecordsAsJsonCarryEveryFieldAndOptionalsOnlyWhenPresent) {
    RenderInstanceRecord bare;
    bare.nodeId = 4;
    RenderInstanceRecord removed = carInstance();
    // A removed record shrinks to node and removed: true in JSON, dropping every other field even
    // though carInstance set them all.
    removed.removed = true;
    RenderInstanceRecord coloured = carInstance();
    // 0xFFFF0000 is 4294901760 in decimal, which is how the JSON expectation writes it: an
    // unsigned number, not a hex string.
    coloured.color = 0xFFFF0000u;
    RenderInstanceRecord camera = bare;
    camera.alias = "s_renderref_camera";
    // The nine values map in order to viewport, priority, halfAov, near, far, lodBias, lodAmp,
    // culling and planeTest, as the expected JSON names them.
    camera.camera = RenderCameraSettings{2, 5, 0.6f, 0.1f, 1000, 1, 0.5f, 1, 0};
    RenderInstanceRecord animated = carInstance();
    // In order: pack, id, speed, fade, playing, loop, position, revision, matching the keys of the
    // expected "animation" object.
    animated.animation = RenderAnimationState{"anims.rpk", 2, -1, 0.5f, true, true, 3, 4};

    const struct {
        const char* name;
        RenderInstanceRecord record;
        std::string expected;
    } cases[] = {
        {"no mesh", bare,
         R"({"node":4,"parent":0,"alias":"","mesh":null,"position":[0,0,0],"orientation":[0,0,0],"scale":[1,1,1]})"},
        {"removed", removed, R"({"node":7,"removed":true})"},
        {"mesh and colour", coloured,
         R"({"node":7,"parent":3,"alias":"car \"one\"","mesh":{"pack":"cars/vespera.rpk","id":16},)"
         R"("position":[1.5,-2,0.25],"orientation":[0.5,0,-1],"scale":[1,2,1],"color":4294901760})"},
        {"camera", camera,
         R"({"node":4,"parent":0,"alias":"s_renderref_camera","mesh":null,"position":[0,0,0],"orientation":[0,0,0],)"
         R"("scale":[1,1,1],"camera":{"viewport":2,"priority":5,"halfAov":0.6,"near":0.1,"far":1000,"lodBias":1,)"
         R"("lodAmp":0.5,"culling":1,"planeTest":0}})"},
        {"animation", animated,
         R"({"node":7,"parent":3,"alias":"car \"one\"","mesh":{"pack":"cars/vespera.rpk","id":16},)"
         R"("position":[1.5,-2,0.25],"orientation":[0.5,0,-1],"scale":[1,2,1],"animation":{"pack":"anims.rpk",)"
         R"("id":2,"speed":-1,"fade":0.5,"playing":true,"loop":true,"position":3,"revision":4}})"},
    };
    // The case name goes into the failure message so a mismatch says which record broke.
    for (const auto& c : cases) {
        EXPECT_EQ(json(c.record), c.expected) << c.name;
    }
}

// In text a removed record is one short phrase, an unset mesh prints as none, and colour, camera
// and animation appear only when set, each after its own keyword.
TEST(RenderChanges, RecordsAsTextLinesNameEveryField) {
    RenderInstanceRecord removed = carInstance();
    removed.removed = true;
    RenderInstanceRecord full = carInstance();
    full.color = 0x80112233u;
    full.camera = RenderCameraSettings{1, 2, 0.75f, 0.5f, 500, 0, 1, 0, 1};
    // With playing false the line says paused, loop true prints loop, and the position 0.5 follows
    // the word at.
    full.animation = RenderAnimationState{"a.rpk", 0x1234, 1, 0, false, true, 0.5f, 9};
    RenderInstanceRecord bare;
    bare.nodeId = 1;

    const struct {
        RenderInstanceRecord record;
        std::string expected;
    } cases[] = {
        {removed, "render #7 removed"},
        {bare, "render #1 parent 0 alias \"\" mesh none pos 0 0 0 ypr 0 0 0 scale 1 1 1"},
        {full,
         "render #7 parent 3 alias \"car \\\"one\\\"\" mesh cars/vespera.rpk:0x0010 pos 1.5 -2 0.25 ypr 0.5 0 -1"
         " scale 1 2 1 color 0x80112233 camera viewport 1 priority 2 halfAov 0.75 near 0.5 far 500 lodBias 0"
         " lodAmp 1 culling 0 planeTest 1 animation a.rpk:0x1234 speed 1 fade 0 paused loop at 0.5 revision 9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(renderRecordLine(c.record), c.expected);
    }
}

TEST(RenderChanges, BatchKeepsTheLatestStateOfEachInstanceAtItsFirstPlace) {
    RenderChangeBatch batch;
    RenderInstanceRecord parent = carInstance();
    parent.nodeId = 1;
    RenderInstanceRecord child = carInstance();
    child.nodeId = 2;
    child.parentNodeId = 1;
    batch.renderChanged(parent);
    batch.renderChanged(child);
    parent.position = {9, 9, 9};
    // The second change to node 1 replaces its stored state but keeps its first slot, so the batch
    // still holds two records and the parent stays ahead of its child.
    batch.renderChanged(parent);
    EXPECT_EQ(batch.size(), 2u);

    // take returns the records in first-seen order and empties the batch, so the next
    // renderChanged starts a new slot.
    const auto first = batch.take();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], parent);  // the moved state, still ahead of its child
    EXPECT_EQ(first[1], child);
    EXPECT_TRUE(batch.empty());

    // After a take, an instance is announced afresh; a removal replaces its state.
    batch.renderChanged(child);
    RenderInstanceRecord gone;
    gone.nodeId = 2;
    gone.removed = true;
    // Both the fresh state and the removal of node 2 land in one batch; the removal replaces the
    // earlier state, leaving a single record.
    batch.renderChanged(gone);
    const auto second = batch.take();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].removed);
    EXPECT_EQ(second[0].nodeId, 2u);
}

}  // namespace
}  // namespace velk::script::render
