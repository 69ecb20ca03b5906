/*
 * Decodes URL text for the provider: percentDecode turns escapes into raw bytes and then passes
 * them through sanitizeUtf8, queryParameter splits a query and decodes its value with plus as
 * space, and isLoopbackHost checks a Host header with the help of isLoopbackIpv4.
 */
#include "host/core/url_text.h"

#include <charconv>
#include <cstdint>

#include "engine/base/ascii.h"
#include "engine/base/utf8.h"
#include "host/core/http_message.h"

namespace velk::host {
namespace {

bool isLoopbackIpv4(std::string_view host) {
    int parts = 0;
    std::size_t at = 0;
    int first = -1;
    // "<=" visits the text after the last dot too, so a trailing dot yields an empty part that
    // fails; only exactly four numeric parts from 0 to 255, the first equal to 127, pass, so
    // "127.0.0" stops at three parts.
    while (at <= host.size()) {
        const std::size_t dot = std::min(host.find('.', at), host.size());
        int value = -1;
        const auto [end, error] = std::from_chars(host.data() + at, host.data() + dot, value);
        if (error != std::errc() || end != host.data() + dot || dot == at || value < 0 || value > 255) return false;
        if (parts == 0) first = value;
        ++parts;
        at = dot + 1;
    }
    return parts == 4 && first == 127;
}

}  // namespace

std::string sanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const Utf8CodePoint c = decodeUtf8At(bytes, at);
        if (c.valid) {
            out.append(bytes.substr(at, c.length));
        } else {
            appendUtf8(out, kReplacementCharacter);
        }
        // Steps by the length decodeUtf8At reports, with one U+FFFD per invalid step, so an
        // incomplete sequence such as E2 82 can give more than one replacement.
        at += c.length;
    }
    return out;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape needs two hex digits after "%", so a lone "%4" at the end stays literal; a
        // decoded "%2B" stays "+", since only literal plus signs become spaces.
        if (c == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            bytes += ' ';
        } else {
            bytes += c;
        }
    }
    // Sanitizing after decoding lets escapes such as %C3%A9 join into one character before the
    // UTF-8 check.
    return sanitizeUtf8(bytes);
}

std::string queryParameter(std::string_view query, std::string_view key) {
    std::size_t at = 0;
    while (at <= query.size()) {
        const std::size_t end = std::min(query.find('&', at), query.size());
        const std::string_view piece = query.substr(at, end - at);
        const std::size_t equals = piece.find('=');
        if (piece.substr(0, equals) == key) {
            return equals == std::string_view::npos ? std::string() : percentDecode(piece.substr(equals + 1), true);
        }
        at = end + 1;
    }
    return {};
}

bool isLoopbackHost(std::string_view host) {
    std::string_view name = host;
    if (name.starts_with('[')) {
        const std::size_t close = name.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view rest = name.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return false;
        return name.substr(1, close - 1) == "::1";
    }
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
        const std::string_view port = name.substr(colon + 1);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535) return false;
        name = name.substr(0, colon);
    }
    return equalsIgnoringAsciiCase(name, "localhost") || isLoopbackIpv4(name);
}

}  // namespace velk::host
