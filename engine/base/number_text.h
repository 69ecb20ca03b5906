// Numbers in the command line's change listings.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace velk {

// The shortest text that reads back as the same float, as the JSON form
// writes it; "nan", "inf" and "-inf" for the rest.
inline void appendShortest(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
        return;
    }
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, written.ptr);
}

}  // namespace velk
