// Decoding the parts of a request URL the way the provider reads them.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/utf8.h"

namespace velk::host {

// Percent-decodes `text`; with `plusIsSpace` a "+" becomes a space first (as
// in query values). Invalid escapes stay as they are; bytes that do not form
// UTF-8 become U+FFFD.
std::string percentDecode(std::string_view text, bool plusIsSpace = false);

// Replaces every byte sequence that is not valid UTF-8 by U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);

// The value of the first query piece whose key is exactly `key`
// (pieces split at "&", key before the first "="); empty when absent.
std::string queryParameter(std::string_view query, std::string_view key);

// True for a Host header naming this machine's loopback interface:
// "localhost", an address in 127.0.0.0/8 or "[::1]", with or without a port.
bool isLoopbackHost(std::string_view host);

}  // namespace velk::host
