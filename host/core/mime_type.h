#pragma once

#include <string_view>

namespace velk::host {

// The standard MIME type of a front-end file, by its extension.
std::string_view mimeTypeForPath(std::string_view path);

}  // namespace velk::host
