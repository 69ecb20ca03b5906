// The argument kinds of a CFG line: numbers, unsigned values, resource
// tokens and poses. Each reader answers nothing when the argument is
// missing or malformed; the parser turns that into the line's message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/vehicle/part_config.h"

namespace velk::vehicle::cfg {

using Args = std::span<const std::string_view>;

// Decimal notation with an optional sign, fraction and exponent, or a
// 0x-prefixed hexadecimal integer; finite only.
std::optional<double> readNumber(std::string_view token);
// A number that is an exact integer from 0 to 4294967295.
std::optional<std::uint32_t> readUnsigned(std::string_view token);
// "0x", hexadecimal digits and an optional trailing "r" (any case), at
// most 0xFFFFFFFF.
std::optional<std::uint32_t> readResourceToken(std::string_view token);
// Hexadecimal digits with an optional "0x", at most 0xFFFFFFFF (`colors`).
std::optional<std::uint32_t> readHexColor(std::string_view token);

// The argument at `index` read as one kind; nothing when it is missing.
std::optional<double> numberAt(Args args, std::size_t index);
std::optional<std::uint32_t> unsignedAt(Args args, std::size_t index);
// Three numbers from `index`.
std::optional<Vec3> vec3At(Args args, std::size_t index);
// Position from `index`, rotation from `index` + 3.
std::optional<Pose> poseAt(Args args, std::size_t index);

// One line after its comment is cut and its white space trimmed: the
// command (as written) and its arguments.
struct CfgLine {
    std::uint32_t number = 0;
    std::string_view command;
    std::vector<std::string_view> args;
};

// Cuts a line at the first "#", ";" or "//" and trims it.
std::string_view stripComment(std::string_view line);
// Walks CFG text line by line (LF or CR LF), numbered from 1, skipping lines
// that are empty once the comment is cut. The views point into the text;
// one line is held at a time, so a large text costs no more than its size.
class CfgLineReader {
public:
    explicit CfgLineReader(std::string_view text) : text_(text) {}
    // The next non-empty line, or false at the end of the text.
    bool next(CfgLine& line);

private:
    std::string_view text_;
    std::size_t start_ = 0;
    std::uint32_t number_ = 0;
    bool done_ = false;
};

}  // namespace velk::vehicle::cfg
