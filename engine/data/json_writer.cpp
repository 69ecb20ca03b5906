/*
 * Implements JsonWriter's output. Strings are escaped for JSON, and containers, keys and values
 * are appended to out_, with commas placed from a stack holding one flag per open container. Each
 * begin and key call runs handOnWhenReady before writing. finish passes the buffered text to sink_
 * and clears it. Each begin needs a matching end, and each key needs exactly one value after it.
 */
#include "engine/data/json_writer.h"

#include <charconv>
#include <cmath>

#include "engine/base/ascii.h"

namespace velk {

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    // Runs of characters that need no escape go in with one append.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes 0x80 and above pass through, so UTF-8 stays as written. Only control bytes, the
        // quote and the backslash are escaped.
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        // The pending plain run goes out before this byte's escape, and the next run starts after
        // it.
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kLowerHexDigits[byte >> 4];
                out += kLowerHexDigits[byte & 15];
        }
    }
    // Writes the run after the last escape, or the whole text when nothing needed escaping.
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

// A value right after a key takes no comma. Otherwise the first item in a container sets its flag
// and each later item writes a comma first. With no container open, nothing is written.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!needsComma_.empty()) {
        if (needsComma_.back()) out_ += ',';
        needsComma_.back() = true;
    }
}

void JsonWriter::finish() {
    // With no sink or nothing buffered, finish does nothing and out_ is kept.
    if (!sink_ || out_.empty()) return;
    sink_(out_);
    out_.clear();
}

JsonWriter& JsonWriter::beginObject() {
    handOnWhenReady();
    separate();
    out_ += '{';
    // A new container starts with no comma owed.
    needsComma_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    out_ += '}';
    // Popping an empty stack is undefined, so each end must follow a matching begin.
    needsComma_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    handOnWhenReady();
    separate();
    out_ += '[';
    needsComma_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_ += ']';
    needsComma_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    handOnWhenReady();
    separate();
    appendJsonString(out_, name);
    out_ += ':';
    // The flag makes the next separate() skip its comma, so the value follows the colon directly.
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    appendJsonString(out_, text);
    return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number) {
    separate();
    appendNumber(number);
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    separate();
    appendNumber(number);
    return *this;
}

JsonWriter& JsonWriter::value(float number) {
    // NaN and infinities have no JSON form, so they are written as null, which does its own
    // separating.
    if (!std::isfinite(number)) return null();
    separate();
    char buffer[32];
    // to_chars without a format gives the shortest text that reads back as the same float, so 0.1f
    // prints as 0.1.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, number);
    out_.append(buffer, written.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    if (!std::isfinite(number)) return null();
    separate();
    appendNumber(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    return *this;
}

}  // namespace velk
