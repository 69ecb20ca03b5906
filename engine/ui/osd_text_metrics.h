// Text sizes of the game's OSD fonts and the width estimate used where no
// surface measures text.
#pragma once

#include <cstdint>
#include <string_view>

namespace velk::ui {

// The pixel size of a font by its resource id (low 16 bits); an id the table
// does not know is taken as the size itself.
double fontSizeForId(std::uint32_t fontId);
// The two fonts whose texts draw the fade curtain instead of letters.
bool isFadeFont(std::uint32_t fontId);

// The width of a text at a font size without a measuring surface: per
// character 0.33 x size for white space, 0.28 x size for the narrow
// characters i l . , : ; ! |, and 0.58 x size for the others. Characters
// count as UTF-8 code points.
double estimateTextWidth(std::string_view text, double fontPx);

}  // namespace velk::ui
