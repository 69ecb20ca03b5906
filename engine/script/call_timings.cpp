#include "engine/script/call_timings.h"

#include <algorithm>

namespace velk::script {

bool CallTimings::isTimed(std::string_view method) {
    return method == "animate" || method == "handleMessage" || method == "handleEvent" || method == "osdCommand";
}

void CallTimings::record(const std::string& key, double startMs, double durationMs) {
    auto [entry, added] = table_.try_emplace(key);
    CallTiming& timing = entry->second;
    // The average starts from 0, so a handler's first calls weigh in slowly.
    timing.averageMs += (durationMs - timing.averageMs) * 0.1;
    timing.peakMs = !added && startMs - timing.lastAt < 2000 ? std::max(timing.peakMs, durationMs) : durationMs;
    ++timing.calls;
    timing.lastAt = startMs;
}

}  // namespace velk::script
