// Keeps one sample from piling up: it is not started again within 0.035 s
// of its last start, nor while two of its one-shots still play.
#pragma once

#include <string>
#include <unordered_map>

namespace velk::audio {

inline constexpr double kSampleRepeatSeconds = 0.035;
inline constexpr int kOneShotsPerSample = 2;

class SampleStartGate {
public:
    bool mayStart(const std::string& path, double now) const;
    // Records a start; `oneShot` counts it until oneShotEnded.
    void started(const std::string& path, double now, bool oneShot);
    void oneShotEnded(const std::string& path);

private:
    struct Sample {
        double lastStart = -1e300;
        int oneShotsPlaying = 0;
    };
    std::unordered_map<std::string, Sample> samples_;
};

}  // namespace velk::audio
