// A small writer of compact JSON, for the cold structured answers the core
// gives the shell and the command line (catalogue listings, parsed headers).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

class JsonWriter {
public:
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
    JsonWriter& value(bool flag);
    JsonWriter& null();

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void separate();

    std::string out_;
    // Per open container: whether the next item needs a comma before it.
    std::vector<bool> needsComma_;
    bool afterKey_ = false;
};

// Text escaped as a JSON string literal, quotes included.
std::string jsonString(std::string_view text);

}  // namespace velk
