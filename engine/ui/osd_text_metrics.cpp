/*
 * Maps an OSD font resource id to a pixel size, flags the two ids whose texts act as the fade
 * curtain, and estimates a text's width from fixed per-character weights times the font size. Both
 * id functions read only the low 16 bits.
 */
#include "engine/ui/osd_text_metrics.h"

namespace velk::ui {

double fontSizeForId(std::uint32_t fontId) {
    switch (fontId & 0xFFFF) {
        case 313: case 49194: case 49197: case 49450: return 15;
        case 37: case 49195: case 49196: case 49451: case 49198: case 49199: return 24;
        case 312: case 35: case 49211: return 10;
        case 178: return 7;
        case 34: return 40;
        case 32: return 20;
        // An id the table lacks is its own size, so 0x10012 masks to 18 px.
        default: return fontId & 0xFFFF;
    }
}

bool isFadeFont(std::uint32_t fontId) {
    const std::uint32_t id = fontId & 0xFFFF;
    return id == 6693 || id == 6694;
}

double estimateTextWidth(std::string_view text, double fontPx) {
    double units = 0;
    for (const char c : text) {
        // Continuation bytes belong to the character before them.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        switch (c) {
            case ' ': case '\t': case '\n': case '\r': case '\f': case '\v': units += 0.33; break;
            case 'i': case 'l': case '.': case ',': case ':': case ';': case '!': case '|': units += 0.28; break;
            default: units += 0.58; break;
        }
    }
    // For example, "a b" at 40 px is (0.58 + 0.33 + 0.58) x 40 = 59.6, and the two-byte é adds
    // 0.58 once.
    return units * fontPx;
}

}  // namespace velk::ui
