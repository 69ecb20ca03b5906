// The commands of velk-tool. A command prints its answer (JSON unless it
// says otherwise) on standard output and returns the exit status; on
// failure it returns 1 with the exact message as the last line on standard
// error (see failWith).
#pragma once

#include <span>
#include <string_view>

#include "engine/base/result.h"

namespace velk::tool {

using Arguments = std::span<const std::string_view>;

struct Command {
    std::string_view name;
    std::string_view usage;  // the arguments after the name
    int (*run)(Arguments arguments);
};

std::span<const Command> commands();

// Prints the message as the last line on standard error and returns 1.
int failWith(const Error& error);

// Writes the answer and a line break on standard output and returns 0
// (answers run to megabytes of JSON: no formatting, no copy).
int printAnswer(std::string_view text);

}  // namespace velk::tool
