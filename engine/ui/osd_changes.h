// What the on-screen display layer tells the page: one record per element that
// changed, holding the element's whole current state, so that the page needs no
// memory of earlier records beyond the element's id. Every rule (stage
// geometry, layout, visibility, depth, alignment, which image) is the core's;
// the page only places what a record says. The game runtime collects the
// records into its batch (JSON); the command line prints them as text lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/latest_records.h"
#include "engine/data/json_writer.h"

namespace velk::ui {

enum class OsdKind : std::uint8_t {
    Text,     // a script text
    Rect,     // an image rectangle
    Hit,      // an invisible hit target (a gadget's box)
    Decal,    // a decal button: its preview image and its hit target in one
    Video,    // the background video, behind everything
    Curtain,  // the fade curtain: a black cover over the whole stage
};

// How a text stands at its point: left starts there, center is centred on it,
// right ends there.
enum class OsdTextAlign : std::uint8_t { Left, Center, Right };

// Where an image element's picture is: asked for, there, or not to be had.
enum class OsdImageState : std::uint8_t { Loading, Ready, Missing };

std::string_view osdKindName(OsdKind kind);
std::string_view osdTextAlignName(OsdTextAlign align);
std::string_view osdImageStateName(OsdImageState state);

struct OsdElementRecord {
    std::uint32_t id = 0;
    // The element is gone; no other field counts then.
    bool removed = false;
    OsdKind kind = OsdKind::Text;
    // Percent of the stage. Texts: a width or height of 0 is as large as the content.
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    std::int32_t z = 0;  // stacking order, higher in front
    bool visible = false;

    // Text.
    std::string text;
    OsdTextAlign align = OsdTextAlign::Left;
    float fontPx = 0;
    std::uint32_t color = 0xFFFFFF;  // 0xRRGGBB
    float opacity = 1;               // texts and the curtain
    bool labelMargin = false;        // an image button's label: it sits a little lower

    // Rect and decal: the image number (0 none) and where its picture is.
    std::uint32_t image = 0;
    OsdImageState imageState = OsdImageState::Missing;

    // Hit and decal.
    std::string label;  // the accessible name
    bool slider = false;
    bool dropTarget = false;
    bool dropItem = false;

    // Video.
    std::string src;
    bool loop = false;

    friend bool operator==(const OsdElementRecord&, const OsdElementRecord&) = default;
};

// The stage in pixels of the game view.
struct OsdStageRecord {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;

    friend bool operator==(const OsdStageRecord&, const OsdStageRecord&) = default;
};

// Holds element changes until they are taken, keeping only the latest state of
// each element: an element changed several times between two takes yields one
// record, at the place of its first change.
class OsdChangeBatch {
public:
    void changed(const OsdElementRecord& record);
    std::vector<OsdElementRecord> take() { return records_.take(); }
    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }

private:
    LatestRecords<OsdElementRecord, std::uint32_t> records_;
};

// The record as one JSON object, with only the fields of its kind:
//   {"id":3,"removed":true}  or
//   {"id":3,"kind":"text","left":..,"top":..,"width":..,"height":..,"z":12,"visible":true,
//    "text":"Start","align":"center","fontPx":24,"color":16777215,"opacity":1,"labelMargin":true?}
//   rect: "image","imageState"; hit: "label","slider"?,"dropTarget"?,"dropItem"?;
//   decal: both; video: "src","loop"; curtain: "opacity".
void writeOsdRecord(JsonWriter& out, const OsdElementRecord& record);
// {"left":..,"top":..,"width":..,"height":..}
void writeOsdStage(JsonWriter& out, const OsdStageRecord& stage);

// The record as one line of text, without the line end, for command-line listings:
//   osd #3 removed
//   osd #3 text "Start" at 40 45 size 0 0 z 12 visible align center font 24 color 0xFFFFFF opacity 1 [label-margin]
//   osd #4 rect at 10 10 size 20 5 z 11 hidden image 2 ready
//   osd #5 hit "Start" at 40 45 size 20 5 z 12 visible [slider] [drop-target] [drop-item]
//   osd #6 decal "Select decal" at ... image 3 loading
//   osd #7 video "/api/game/video?path=..." at 0 0 size 100 100 z 0 visible [loop]
//   osd #8 curtain at 0 0 size 100 100 z 1000000000 visible opacity 0.5
std::string osdRecordLine(const OsdElementRecord& record);
//   stage at 0 0 size 1000 562.5
std::string osdStageLine(const OsdStageRecord& stage);

}  // namespace velk::ui
