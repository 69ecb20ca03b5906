// How long the scripts' per-frame handlers take: for every call of a source
// method named animate, handleMessage, handleEvent or osdCommand, per
// "{SimpleClass}.{method}", the count, a moving average and a peak that
// decays when the handler has been idle for two seconds.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace velk::script {

struct CallTiming {
    long long calls = 0;
    double averageMs = 0;
    double peakMs = 0;
    double lastAt = 0;  // wall-clock milliseconds of the last call's start
};

class CallTimings {
public:
    static bool isTimed(std::string_view method);

    void record(const std::string& key, double startMs, double durationMs);
    const std::map<std::string, CallTiming>& table() const { return table_; }

private:
    std::map<std::string, CallTiming> table_;
};

}  // namespace velk::script
