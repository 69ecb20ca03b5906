/*
 * Checks OsdLayer through its public calls alone: elements placed in stage coordinates come back
 * from takeChanges as percent records with a stacking z, and repeated edits to one element fold
 * into one record per take. Groups, handles, the sync rule and the layer can each hide an element,
 * and a removal is announced once. The stage is announced only when it changes, the curtain covers
 * the whole stage, and the video sits below every z.
 */
#include "engine/ui/osd_layer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velk::ui {
namespace {

// Returns the record with this id, or null when the take holds none; the tests dereference the
// result directly, so each id asked for must be in the records.
const OsdElementRecord* findRecord(const std::vector<OsdElementRecord>& records, OsdElementId id) {
    const auto found = std::find_if(records.begin(), records.end(), [id](const auto& r) { return r.id == id; });
    return found == records.end() ? nullptr : &*found;
}

TEST(OsdLayer, ElementsBecomePercentRecordsWithTheirStackingOrder) {
    OsdLayer layer;
    const OsdElementId whole = layer.createRectangle({0, 0, 2, 2}, 5, 7);
    const OsdElementId corner = layer.createHitTarget("  ", {-1, -1, 0, 0}, -2);
    const OsdElementId text = layer.createText("Start", OsdTextAlign::Center, 0.5, -0.5);
    const auto records = layer.takeChanges();
    ASSERT_EQ(records.size(), 3u);

    const OsdElementRecord& rect = *findRecord(records, whole);
    EXPECT_EQ(rect.kind, OsdKind::Rect);
    // The expectations fit stage coordinates from -1 to 1 with a box's x and y at its centre: box
    // {0, 0, 2, 2} spans 0 to 100 %, and {-1, -1, 0, 0} sits at the top-left corner. Each expected
    // z is the depth plus 10: 5 gives 15, -2 gives 8 and the default 2 gives 12.
    EXPECT_EQ((std::array{rect.left, rect.top, rect.width, rect.height}), (std::array<float, 4>{0, 0, 100, 100}));
    EXPECT_EQ(rect.z, 15);
    EXPECT_EQ(rect.image, 7u);
    EXPECT_EQ(rect.imageState, OsdImageState::Loading);

    const OsdElementRecord& hit = *findRecord(records, corner);
    EXPECT_EQ((std::array{hit.left, hit.top, hit.width, hit.height}), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(hit.label, "OSD action");  // a blank label
    EXPECT_EQ(hit.z, 8);

    // A text stands at its point with no size of its own; default depth 2.
    const OsdElementRecord& label = *findRecord(records, text);
    // x 0.5 gives (0.5 + 1) / 2 = 75 % and y -0.5 gives 25 %.
    EXPECT_EQ((std::array{label.left, label.top, label.width, label.height}), (std::array<float, 4>{75, 25, 0, 0}));
    EXPECT_EQ(label.z, 12);
    EXPECT_EQ(label.align, OsdTextAlign::Center);
    EXPECT_TRUE(label.visible);
    // A second take with nothing changed in between is empty.
    EXPECT_TRUE(layer.takeChanges().empty());
}

TEST(OsdLayer, ChangesAreCoalescedPerTake) {
    OsdLayer layer;
    const OsdElementId a = layer.createText("a", OsdTextAlign::Left, 0, 0);
    const OsdElementId b = layer.createText("b", OsdTextAlign::Left, 0, 0);
    layer.takeChanges();
    layer.setText(b, "b2");
    layer.setText(a, "a2");
    layer.setText(b, "b3");
    layer.setBounds(b, {0.5, 0.5, 0, 0}, 4);
    layer.setText(a, "a2");  // no change
    const auto records = layer.takeChanges();
    ASSERT_EQ(records.size(), 2u);
    // b comes first because its first change (b2) came before a's; its one record holds only the
    // latest text b3 and the depth 4 from setBounds, shown as z 14.
    EXPECT_EQ(records[0].id, b);
    EXPECT_EQ(records[0].text, "b3");
    EXPECT_EQ(records[0].z, 14);
    EXPECT_EQ(records[1].text, "a2");
    // An unchanged value announces nothing.
    layer.setText(a, "a2");
    // The test expects this setImage call on a text to produce no record either.
    layer.setImage(a, 0, OsdImageState::Missing);
    EXPECT_TRUE(layer.takeChanges().empty());
}

TEST(OsdLayer, GroupsHandlesRuleAndLayerAllDecideVisibility) {
    OsdLayer layer;
    const OsdElementId first = layer.createText("first", OsdTextAlign::Left, 0, 0);
    // endGroup numbers groups from 0 and returns the one just closed, so first sits in group 0 and
    // second in group 1.
    EXPECT_EQ(layer.endGroup(), 0);
    const OsdElementId second = layer.createHitTarget("second", {0, 0, 1, 1}, 0);
    EXPECT_EQ(layer.endGroup(), 1);
    layer.takeChanges();

    const auto visibility = [&] { return std::pair{layer.visible(first), layer.visible(second)}; };
    layer.hideGroup(1);
    EXPECT_EQ(visibility(), (std::pair{true, false}));
    auto records = layer.takeChanges();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, second);
    EXPECT_FALSE(records[0].visible);

    layer.hide(first);
    EXPECT_EQ(visibility(), (std::pair{false, false}));
    layer.showGroup(1);
    layer.show(first);
    EXPECT_EQ(visibility(), (std::pair{true, true}));
    layer.setRuleVisible(second, false);
    EXPECT_EQ(visibility(), (std::pair{true, false}));
    layer.hideLayer();
    EXPECT_EQ(visibility(), (std::pair{false, false}));
    // Both elements changed since the last take, so each gets exactly one record, and after
    // hideLayer both records say invisible.
    records = layer.takeChanges();
    EXPECT_EQ(records.size(), 2u);
    for (const auto& record : records) EXPECT_FALSE(record.visible);
    layer.showLayer();
    // Showing the layer does not override the rule: second stays hidden while
    // setRuleVisible(second, false) holds.
    EXPECT_EQ(visibility(), (std::pair{true, false}));
}

TEST(OsdLayer, RemovedElementsAreAnnouncedOnce) {
    OsdLayer layer;
    const OsdElementId a = layer.createText("a", OsdTextAlign::Left, 0, 0);
    const OsdElementId b = layer.createText("b", OsdTextAlign::Left, 0, 0);
    layer.takeChanges();
    layer.setText(a, "changed then gone");
    // The second remove and the setText on a removed id change nothing, and the earlier text
    // change is dropped, so the take holds only the removed record.
    layer.remove(a);
    layer.remove(a);
    layer.setText(a, "ignored");
    auto records = layer.takeChanges();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, a);
    EXPECT_TRUE(records[0].removed);
    EXPECT_FALSE(layer.has(a));

    layer.dispose();
    records = layer.takeChanges();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, b);
    EXPECT_TRUE(records[0].removed);
    EXPECT_EQ(layer.size(), 0u);
}

TEST(OsdLayer, StageIsAnnouncedWhenItChanges) {
    OsdLayer layer;
    EXPECT_EQ(layer.viewportSize(), (StageRect{0, 0, 16, 9}));  // before the first layout
    EXPECT_FALSE(layer.takeStage());
    layer.setViewSize(1000, 1000);
    const auto stage = layer.takeStage();
    ASSERT_TRUE(stage);
    // A 1000 by 1000 view holds a 16 by 9 stage 1000 wide and 1000 * 9 / 16 = 562.5 high, centred
    // with (1000 - 562.5) / 2 = 218.75 above it.
    EXPECT_EQ(*stage, (OsdStageRecord{0, 218.75f, 1000, 562.5f}));
    layer.setViewSize(1000, 1000);
    // The same size again leaves the stage unchanged, so nothing is announced.
    EXPECT_FALSE(layer.takeStage());
}

TEST(OsdLayer, CurtainCoversTheStageAndVideoStandsBehindEverything) {
    OsdLayer layer;
    const OsdElementId text = layer.createText("", OsdTextAlign::Left, 0.3, 0.3, -1000);
    const OsdElementId video = layer.createVideo("/api/game/video?path=v.webm", true);
    layer.setCurtain(text, true, 0.5);
    const auto records = layer.takeChanges();
    const OsdElementRecord& curtain = *findRecord(records, text);
    EXPECT_EQ(curtain.kind, OsdKind::Curtain);
    EXPECT_EQ((std::array{curtain.left, curtain.top, curtain.width, curtain.height}),
              (std::array<float, 4>{0, 0, 100, 100}));
    EXPECT_FLOAT_EQ(curtain.opacity, 0.5f);
    const OsdElementRecord& movie = *findRecord(records, video);
    EXPECT_LT(movie.z, curtain.z);
    // The curtain text has depth -1000, yet the video's z is the smallest 32-bit value, so no z
    // can sit lower.
    EXPECT_EQ(movie.z, std::numeric_limits<std::int32_t>::min());
    EXPECT_TRUE(movie.loop);
}

}  // namespace
}  // namespace velk::ui
