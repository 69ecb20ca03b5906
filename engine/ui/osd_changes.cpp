/*
 * Turns OSD element and stage records into two forms: a JSON object per record and one text line
 * per record for listings. The name functions supply the words both forms share. hasImage and
 * isTarget decide which kind-specific fields appear, and a decal passes both, so it carries image
 * and label fields. OsdChangeBatch::changed feeds records into a store keyed by id, which take
 * empties later.
 */
#include "engine/ui/osd_changes.h"

#include <cstdio>

#include "engine/base/number_text.h"

namespace velk::ui {

std::string_view osdKindName(OsdKind kind) {
    switch (kind) {
        case OsdKind::Text: return "text";
        case OsdKind::Rect: return "rect";
        case OsdKind::Hit: return "hit";
        case OsdKind::Decal: return "decal";
        case OsdKind::Video: return "video";
        case OsdKind::Curtain: return "curtain";
    }
    // The switch names every enumerator; this return covers a value outside them, such as one cast
    // from a number.
    return "text";
}

std::string_view osdTextAlignName(OsdTextAlign align) {
    switch (align) {
        case OsdTextAlign::Left: return "left";
        case OsdTextAlign::Center: return "center";
        case OsdTextAlign::Right: return "right";
    }
    return "left";
}

std::string_view osdImageStateName(OsdImageState state) {
    switch (state) {
        case OsdImageState::Loading: return "loading";
        case OsdImageState::Ready: return "ready";
        case OsdImageState::Missing: return "missing";
    }
    return "missing";
}

// Keying by id means a second change of the same element replaces its state instead of adding a
// record.
void OsdChangeBatch::changed(const OsdElementRecord& record) { records_.put(record.id, record); }

namespace {

// Decal is in both sets, so it gets image fields and target fields.
bool hasImage(OsdKind kind) { return kind == OsdKind::Rect || kind == OsdKind::Decal; }
bool isTarget(OsdKind kind) { return kind == OsdKind::Hit || kind == OsdKind::Decal; }

// Appends " label a b" with each float in its shortest text, e.g. " at 12.5 40".
void appendPair(std::string& out, std::string_view label, float a, float b) {
    out += ' ';
    out += label;
    out += ' ';
    appendShortest(out, a);
    out += ' ';
    appendShortest(out, b);
}

std::string rgbHex(std::uint32_t color) {
    char hex[16];
    // Only the low 24 bits are printed, as six hex digits: 0xFF0000 gives "0xFF0000", nine
    // characters with the terminator, well inside the buffer.
    std::snprintf(hex, sizeof hex, "0x%06X", static_cast<unsigned>(color & 0xFFFFFFu));
    return hex;
}

}  // namespace

void writeOsdRecord(JsonWriter& out, const OsdElementRecord& record) {
    out.beginObject();
    out.key("id").value(record.id);
    // No other field of a removed record counts, so only id and removed are written.
    if (record.removed) {
        out.key("removed").value(true);
        out.endObject();
        return;
    }
    out.key("kind").value(osdKindName(record.kind));
    out.key("left").value(record.left);
    out.key("top").value(record.top);
    out.key("width").value(record.width);
    out.key("height").value(record.height);
    out.key("z").value(record.z);
    out.key("visible").value(record.visible);
    switch (record.kind) {
        case OsdKind::Text:
            out.key("text").value(record.text);
            out.key("align").value(osdTextAlignName(record.align));
            out.key("fontPx").value(record.fontPx);
            // The colour is masked to 24 bits and written as a number: 0xFF0000 becomes 16711680.
            out.key("color").value(record.color & 0xFFFFFFu);
            out.key("opacity").value(record.opacity);
            // Written only when true, so a missing key means false.
            if (record.labelMargin) out.key("labelMargin").value(true);
            break;
        case OsdKind::Video:
            out.key("src").value(record.src);
            out.key("loop").value(record.loop);
            break;
        case OsdKind::Curtain:
            out.key("opacity").value(record.opacity);
            break;
        default:
            break;
    }
    // Image fields follow the kind's own fields and come before the target fields, the order a
    // decal shows.
    if (hasImage(record.kind)) {
        out.key("image").value(record.image);
        out.key("imageState").value(osdImageStateName(record.imageState));
    }
    if (isTarget(record.kind)) {
        out.key("label").value(record.label);
        if (record.slider) out.key("slider").value(true);
        if (record.dropTarget) out.key("dropTarget").value(true);
        if (record.dropItem) out.key("dropItem").value(true);
    }
    out.endObject();
}

void writeOsdStage(JsonWriter& out, const OsdStageRecord& stage) {
    out.beginObject();
    out.key("left").value(stage.left);
    out.key("top").value(stage.top);
    out.key("width").value(stage.width);
    out.key("height").value(stage.height);
    out.endObject();
}

std::string osdRecordLine(const OsdElementRecord& record) {
    std::string line = "osd #" + std::to_string(record.id);
    if (record.removed) return line + " removed";
    line += ' ';
    line += osdKindName(record.kind);
    if (record.kind == OsdKind::Text) {
        line += ' ';
        // jsonString quotes and escapes the text, so an inner quote appears as \" in the line.
        line += jsonString(record.text);
    } else if (isTarget(record.kind)) {
        line += ' ';
        line += jsonString(record.label);
    } else if (record.kind == OsdKind::Video) {
        line += ' ';
        line += jsonString(record.src);
    }
    appendPair(line, "at", record.left, record.top);
    appendPair(line, "size", record.width, record.height);
    line += " z " + std::to_string(record.z);
    line += record.visible ? " visible" : " hidden";
    switch (record.kind) {
        case OsdKind::Text:
            line += " align ";
            line += osdTextAlignName(record.align);
            line += " font ";
            appendShortest(line, record.fontPx);
            line += " color " + rgbHex(record.color);
            line += " opacity ";
            appendShortest(line, record.opacity);
            if (record.labelMargin) line += " label-margin";
            break;
        case OsdKind::Video:
            if (record.loop) line += " loop";
            break;
        case OsdKind::Curtain:
            line += " opacity ";
            appendShortest(line, record.opacity);
            break;
        default:
            break;
    }
    if (hasImage(record.kind)) {
        // The image number followed by its state word, e.g. " image 2 loading".
        line += " image " + std::to_string(record.image) + ' ';
        line += osdImageStateName(record.imageState);
    }
    if (isTarget(record.kind)) {
        if (record.slider) line += " slider";
        if (record.dropTarget) line += " drop-target";
        if (record.dropItem) line += " drop-item";
    }
    return line;
}

// Uses the same pair form as the record lines, e.g. "stage at 0 218.75 size 1000 562.5".
std::string osdStageLine(const OsdStageRecord& stage) {
    std::string line = "stage";
    appendPair(line, "at", stage.left, stage.top);
    appendPair(line, "size", stage.width, stage.height);
    return line;
}

}  // namespace velk::ui
