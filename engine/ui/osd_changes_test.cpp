/*
 * Checks the JSON and text-line forms of OSD records and of the stage, and OsdChangeBatch's
 * keeping of one latest record per element. Each kind's case sets fields that belong to other
 * kinds, to prove those stay out of both forms. The placed helper gives every record the same
 * geometry and id 3, so the expected strings differ only in kind-specific parts.
 */
#include "engine/ui/osd_changes.h"

#include <gtest/gtest.h>

#include <limits>

namespace velk::ui {
namespace {

// The geometry common to every case; only the kind differs.
OsdElementRecord placed(OsdKind kind) {
    OsdElementRecord record;
    record.id = 3;
    record.kind = kind;
    record.left = 12.5f;
    record.top = 40;
    record.width = 25;
    record.height = 5;
    record.z = 12;
    record.visible = true;
    return record;
}

// Writes one record through a fresh JsonWriter and returns the text.
std::string json(const OsdElementRecord& record) {
    JsonWriter out;
    writeOsdRecord(out, record);
    return out.take();
}

TEST(OsdChanges, EachKindWritesOnlyItsOwnFields) {
    OsdElementRecord text = placed(OsdKind::Text);
    text.text = "Start \"now\"";
    text.align = OsdTextAlign::Center;
    text.fontPx = 24;
    text.color = 0xFF0000;
    text.opacity = 0.5f;
    text.labelMargin = true;
    text.image = 9;  // not a text's field: never written
    text.label = "not mine";
    OsdElementRecord rect = placed(OsdKind::Rect);
    rect.image = 2;
    rect.imageState = OsdImageState::Loading;
    rect.text = "not mine";
    OsdElementRecord hit = placed(OsdKind::Hit);
    hit.label = "Options";
    hit.slider = true;
    hit.dropTarget = true;
    OsdElementRecord decal = placed(OsdKind::Decal);
    decal.image = 4;
    decal.imageState = OsdImageState::Ready;
    decal.label = "Select decal";
    decal.dropItem = true;
    OsdElementRecord video = placed(OsdKind::Video);
    video.src = "/api/game/video?path=a%2Fb.webm";
    video.loop = true;
    OsdElementRecord curtain = placed(OsdKind::Curtain);
    curtain.opacity = 0.25f;
    curtain.visible = false;
    // The removed case copies the fully set text record, so the bare output shows every other
    // field is dropped.
    OsdElementRecord removed = text;
    removed.removed = true;

    const struct {
        const char* name;
        OsdElementRecord record;
        std::string json;
        std::string line;
    } cases[] = {
        {"text", text,
         R"({"id":3,"kind":"text","left":12.5,"top":40,"width":25,"height":5,"z":12,"visible":true,)"
         R"("text":"Start \"now\"","align":"center","fontPx":24,"color":16711680,"opacity":0.5,"labelMargin":true})",
         R"(osd #3 text "Start \"now\"" at 12.5 40 size 25 5 z 12 visible align center font 24 color 0xFF0000 opacity 0.5 label-margin)"},
        {"rect", rect,
         R"({"id":3,"kind":"rect","left":12.5,"top":40,"width":25,"height":5,"z":12,"visible":true,)"
         R"("image":2,"imageState":"loading"})",
         "osd #3 rect at 12.5 40 size 25 5 z 12 visible image 2 loading"},
        {"hit", hit,
         R"({"id":3,"kind":"hit","left":12.5,"top":40,"width":25,"height":5,"z":12,"visible":true,)"
         R"("label":"Options","slider":true,"dropTarget":true})",
         R"(osd #3 hit "Options" at 12.5 40 size 25 5 z 12 visible slider drop-target)"},
        {"decal", decal,
         R"({"id":3,"kind":"decal","left":12.5,"top":40,"width":25,"height":5,"z":12,"visible":true,)"
         R"("image":4,"imageState":"ready","label":"Select decal","dropItem":true})",
         R"(osd #3 decal "Select decal" at 12.5 40 size 25 5 z 12 visible image 4 ready drop-item)"},
        {"video", video,
         R"({"id":3,"kind":"video","left":12.5,"top":40,"width":25,"height":5,"z":12,"visible":true,)"
         R"("src":"/api/game/video?path=a%2Fb.webm","loop":true})",
         R"(osd #3 video "/api/game/video?path=a%2Fb.webm" at 12.5 40 size 25 5 z 12 visible loop)"},
        {"curtain", curtain,
         R"({"id":3,"kind":"curtain","left":12.5,"top":40,"width":25,"height":5,"z":12,"visible":false,"opacity":0.25})",
         "osd #3 curtain at 12.5 40 size 25 5 z 12 hidden opacity 0.25"},
        {"removed", removed, R"({"id":3,"removed":true})", "osd #3 removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both forms are checked from the same record.
        EXPECT_EQ(json(c.record), c.json);
        EXPECT_EQ(osdRecordLine(c.record), c.line);
    }
}

TEST(OsdChanges, NonFinitePlacementNeverBreaksTheJson) {
    OsdElementRecord record = placed(OsdKind::Rect);
    record.left = std::numeric_limits<float>::quiet_NaN();
    record.width = std::numeric_limits<float>::infinity();
    // NaN and infinity have no JSON number form: the writer puts null, while the line prints nan
    // and inf.
    EXPECT_EQ(json(record),
              R"({"id":3,"kind":"rect","left":null,"top":40,"width":null,"height":5,"z":12,"visible":true,)"
              R"("image":0,"imageState":"missing"})");
    EXPECT_EQ(osdRecordLine(record), "osd #3 rect at nan 40 size inf 5 z 12 visible image 0 missing");
}

TEST(OsdChanges, StageAsJsonAndLine) {
    JsonWriter out;
    // 218.75 and 562.5 check that fractional pixels survive in shortest form.
    writeOsdStage(out, {0, 218.75f, 1000, 562.5f});
    EXPECT_EQ(out.take(), R"({"left":0,"top":218.75,"width":1000,"height":562.5})");
    EXPECT_EQ(osdStageLine({0, 218.75f, 1000, 562.5f}), "stage at 0 218.75 size 1000 562.5");
}

TEST(OsdChanges, BatchKeepsTheLatestStateAtTheFirstChangesPlace) {
    OsdChangeBatch batch;
    OsdElementRecord a = placed(OsdKind::Text);
    a.id = 1;
    OsdElementRecord b = placed(OsdKind::Hit);
    b.id = 2;
    batch.changed(a);
    batch.changed(b);
    a.text = "later";
    // The second change of a replaces its state but keeps it in first place, ahead of b.
    batch.changed(a);
    EXPECT_EQ(batch.size(), 2u);
    const auto records = batch.take();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, 1u);
    EXPECT_EQ(records[0].text, "later");
    EXPECT_EQ(records[1].id, 2u);
    EXPECT_TRUE(batch.empty());
    // After a take the same element starts a fresh record.
    batch.changed(b);
    EXPECT_EQ(batch.take().size(), 1u);
}

}  // namespace
}  // namespace velk::ui
