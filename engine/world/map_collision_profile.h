// An optional record of what the map's ground queries cost: named counters
// ("…_count") and times ("…_ms"). The queries take a pointer to it and do
// nothing extra when it is null, so measuring costs nothing when it is off.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace velk::world {

struct MapQueryProfile {
    // Milliseconds of a monotonic clock; without one only the counters move.
    std::function<double()> nowMs;
    std::map<std::string, double, std::less<>> values;

    void count(std::string_view key, double amount = 1) {
        auto found = values.find(key);
        if (found == values.end()) found = values.emplace(std::string(key), 0.0).first;
        found->second += amount;
    }
    double value(std::string_view key) const {
        auto found = values.find(key);
        return found == values.end() ? 0.0 : found->second;
    }
};

inline void profileCount(MapQueryProfile* profile, std::string_view key, double amount = 1) {
    if (profile != nullptr) profile->count(key, amount);
}

// Adds the time between its construction and its end to one "…_ms" entry.
class MapProfileTimer {
public:
    MapProfileTimer(MapQueryProfile* profile, std::string_view key)
        : profile_(profile != nullptr && profile->nowMs ? profile : nullptr), key_(key),
          start_(profile_ != nullptr ? profile_->nowMs() : 0.0) {}
    ~MapProfileTimer() {
        if (profile_ != nullptr) profile_->count(key_, profile_->nowMs() - start_);
    }
    MapProfileTimer(const MapProfileTimer&) = delete;
    MapProfileTimer& operator=(const MapProfileTimer&) = delete;

private:
    MapQueryProfile* profile_;
    std::string_view key_;
    double start_;
};

}  // namespace velk::world
