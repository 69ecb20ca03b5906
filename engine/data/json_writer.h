// A small writer of compact JSON, for the cold structured answers the core
// gives the shell and the command line (catalogue listings, parsed headers).
#pragma once

#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// Text goes to a sink as it is written, in pieces of about this size, for
// answers too large to hold at once (see JsonWriter's constructor).
using JsonSink = std::function<void(std::string_view)>;

class JsonWriter {
public:
    JsonWriter() = default;
    // Hands the text to `sink` whenever about `piece` bytes are ready, and
    // the rest at finish(); text() then holds only what is not handed on yet.
    explicit JsonWriter(JsonSink sink, std::size_t piece = std::size_t{1} << 16)
        : sink_(std::move(sink)), piece_(piece) {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(std::uint64_t number);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(std::uint32_t number) { return value(std::uint64_t{number}); }
    JsonWriter& value(std::int32_t number) { return value(std::int64_t{number}); }
    JsonWriter& value(std::uint8_t number) { return value(std::uint64_t{number}); }
    // Shortest form that reads back as the same float; NaN and infinities,
    // which JSON cannot hold, become null.
    JsonWriter& value(float number);
    // The same for a double: shortest form that reads back as the same double.
    JsonWriter& value(double number);
    JsonWriter& value(bool flag);
    JsonWriter& null();

    // Room for `bytes` more characters, for answers whose size is known roughly.
    void reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }
    // Hands what remains to the sink.
    void finish();

private:
    void separate();
    void handOnWhenReady() {
        if (sink_ && out_.size() >= piece_) finish();
    }
    template <typename Number>
    void appendNumber(Number number) {
        char buffer[32];  // the longest double, "-2.2250738585072014e-308", takes 24
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, number);
        out_.append(buffer, written.ptr);
    }

    std::string out_;
    // Per open container: whether the next item needs a comma before it.
    std::vector<bool> needsComma_;
    bool afterKey_ = false;
    JsonSink sink_;
    std::size_t piece_ = 0;
};

// Text escaped as a JSON string literal, quotes included.
std::string jsonString(std::string_view text);
// The same, appended to `out`.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace velk
