/*
 * Keeps each added emitter in a vector and files its index in a hash map keyed by its 64 m cell on
 * the x–z plane. update advances a private clock by scaled frame time. On the 0.25 s tick or after
 * a move, collect gathers the emitters in the cells around the listener, sorts them nearest first,
 * flags them near and stops the loops of the rest. schedule then runs for each near emitter in
 * that order, keeping its loop and firing its current random sound, with delays and choices drawn
 * from one xorshift64* generator.
 */
#include "engine/audio/map_ambience.h"

#include <algorithm>
#include <cmath>

namespace velk::audio {
namespace {

constexpr double kMoveToCollect = 4;
// A loop is not started again until 1 clock second after its last successful start.
constexpr double kLoopRetry = 1;
constexpr double kMinRandomDelay = 0.05;
// The range of the next random delay, in clock seconds, used when the chosen sound's day window is
// closed.
constexpr double kOutOfWindowMin = 30;
constexpr double kOutOfWindowMax = 90;

double squaredDistance(const Vec3& a, const Vec3& b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The limit adds squares, not lengths: a radius of 30 gives 900 + 62500 = 63400, about 251.8 m
// rather than 280 m.
bool withinReach(double distanceSquared, double radius) {
    return distanceSquared <= radius * radius + kAmbientReach * kAmbientReach;
}

}  // namespace

// floor keeps negative coordinates in their own cells: x = -0.5 falls in cell -1 and x = 64 in
// cell 1. cx fills the upper 32 bits and the low 32 bits of cz fill the rest; collect builds the
// same key inline, so the two must match.
MapAmbience::CellKey MapAmbience::cellOf(double x, double z) {
    const auto cx = std::int64_t(std::floor(x / kAmbientCellSize));
    const auto cz = std::int64_t(std::floor(z / kAmbientCellSize));
    return (cx << 32) ^ (cz & 0xFFFFFFFF);
}

// One xorshift64* step; the top 53 bits over 2^53 give a unit value in [0, 1). random_ starts as
// seed | 1, so the state is never zero, where it would stay stuck.
double MapAmbience::uniform(double low, double high) {
    random_ ^= random_ >> 12;
    random_ ^= random_ << 25;
    random_ ^= random_ >> 27;
    const double unit = double((random_ * 0x2545F4914F6CDD1Dull) >> 11) / double(1ull << 53);
    return low + (high - low) * unit;
}

void MapAmbience::add(const std::string& pack, const Vec3& position, const AmbientConfig& config) {
    if (config.empty()) return;
    Emitter emitter{pack, position, config, config.largestRadius()};
    if (!config.randoms.empty()) {
        emitter.chosenRandom = int(uniform(0, double(config.randoms.size())));
        const AmbientSound& first = config.randoms[emitter.chosenRandom];
        emitter.nextRandom = clock_ + std::max(kMinRandomDelay, uniform(first.minDelay, first.maxDelay));
    }
    // collect's query radius depends on this running maximum, so one large radius widens every
    // later query.
    largestRadius_ = std::max(largestRadius_, emitter.largestRadius);
    // The index is taken before push_back, so it equals the emitter's place in emitters_.
    cells_[cellOf(position[0], position[2])].push_back(std::uint32_t(emitters_.size()));
    emitters_.push_back(std::move(emitter));
}

void MapAmbience::collect(const Vec3& listener) {
    lastCollect_ = clock_;
    collectedAt_ = listener;
    // This is the farthest distance withinReach can accept for any emitter. With largestRadius_ at
    // 0 and the listener at x = 0, the cells run from floor(-250/64) = -4 to floor(250/64) = 3.
    const double query = std::sqrt(kAmbientReach * kAmbientReach + largestRadius_ * largestRadius_);
    std::vector<std::pair<double, std::uint32_t>> found;
    const auto first = [](double v) { return std::int64_t(std::floor(v / kAmbientCellSize)); };
    for (std::int64_t cx = first(listener[0] - query); cx <= first(listener[0] + query); ++cx) {
        for (std::int64_t cz = first(listener[2] - query); cz <= first(listener[2] + query); ++cz) {
            const auto cell = cells_.find((cx << 32) ^ (cz & 0xFFFFFFFF));
            if (cell == cells_.end()) continue;
            for (std::uint32_t index : cell->second) {
                const double d2 = squaredDistance(emitters_[index].position, listener);
                if (withinReach(d2, emitters_[index].largestRadius)) found.push_back({d2, index});
            }
        }
    }
    // Pairs sort by squared distance, then by index, so equal distances keep adding order.
    std::sort(found.begin(), found.end());
    // Flags of the previous near set are cleared first, so emitters that dropped out read as not
    // near below.
    for (std::uint32_t index : near_) emitters_[index].near = false;
    near_.clear();
    for (const auto& [d2, index] : found) {
        near_.push_back(index);
        emitters_[index].near = true;
    }
    // Loops of emitters no longer near stop.
    for (Emitter& emitter : emitters_) {
        if (!emitter.near && emitter.loopVoice) {
            audio_->stop(emitter.loopVoice);
            emitter.loopVoice = 0;
        }
    }
}

void MapAmbience::schedule(Emitter& emitter, const Vec3& listener, double secondOfDay) {
    const double d2 = squaredDistance(emitter.position, listener);
    if (const auto& loop = emitter.config.loop) {
        const bool wanted = inDayWindow(secondOfDay, loop->from, loop->to) && withinReach(d2, loop->radius);
        // A voice the audio side no longer plays is forgotten, so the retry below can start a new
        // one.
        if (emitter.loopVoice && !audio_->playing(emitter.loopVoice)) emitter.loopVoice = 0;  // it ended
        if (!wanted && emitter.loopVoice) {
            audio_->stop(emitter.loopVoice);
            emitter.loopVoice = 0;
        } else if (wanted && !emitter.loopVoice && clock_ - emitter.loopStarted >= kLoopRetry) {
            const Result<int> voice = audio_->play(emitter.pack, loop->id, emitter.position, true, clock_);
            // A failed or zero voice leaves loopStarted unchanged, so the next tick tries again.
            if (voice && *voice) {
                emitter.loopVoice = *voice;
                emitter.loopStarted = clock_;
            }
        }
    }
    if (emitter.config.randoms.empty() || clock_ < emitter.nextRandom) return;
    // This sound was picked on the previous call (or in add); the next one is drawn after the
    // delay below.
    const AmbientSound& chosen = emitter.config.randoms[emitter.chosenRandom];
    const bool inWindow = inDayWindow(secondOfDay, chosen.from, chosen.to);
    if (inWindow && withinReach(d2, chosen.radius))
        (void)audio_->play(emitter.pack, chosen.id, emitter.position, false, clock_);
    emitter.nextRandom = clock_ + (inWindow ? std::max(kMinRandomDelay, uniform(chosen.minDelay, chosen.maxDelay))
                                            : uniform(kOutOfWindowMin, kOutOfWindowMax));
    // min keeps the index below the count in case the product rounds up to it.
    emitter.chosenRandom = std::min(int(emitter.config.randoms.size()) - 1,
                                    int(uniform(0, double(emitter.config.randoms.size()))));
}

void MapAmbience::update(double frameSeconds, const Vec3& listener, double secondOfDay, double timeScale) {
    // Pausing and level following run every frame, even while paused; the early return keeps
    // paused time off the clock.
    audio_->pause(timeScale <= 0);
    audio_->followLevels();
    if (timeScale <= 0) return;
    // Frame time is clamped to [0, 1] s before scaling: a 3 s hitch at time scale 2 adds 2 clock
    // seconds.
    clock_ += std::min(std::max(frameSeconds, 0.0), 1.0) * timeScale;
    // Compared squared, so the listener must move more than 4 m.
    const bool moved = squaredDistance(listener, collectedAt_) > kMoveToCollect * kMoveToCollect;
    if (clock_ - lastCollect_ >= kAmbientTick || moved) collect(listener);
    // lastCollect_ and lastSchedule_ start at -1e300, so the first unpaused update both collects
    // and schedules.
    if (clock_ - lastSchedule_ < kAmbientTick) return;
    lastSchedule_ = clock_;
    for (std::uint32_t index : near_) schedule(emitters_[index], listener, secondOfDay);
}

void MapAmbience::dispose() {
    // Loops are stopped before the vectors are cleared, because the voice numbers live only in the
    // emitters.
    for (Emitter& emitter : emitters_) {
        if (emitter.loopVoice) audio_->stop(emitter.loopVoice);
        emitter.loopVoice = 0;
    }
    emitters_.clear();
    cells_.clear();
    near_.clear();
}

}  // namespace velk::audio
