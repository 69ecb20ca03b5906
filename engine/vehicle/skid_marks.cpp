/*
 * Builds skid-mark geometry and tyre smoke from per-wheel contact data. Each update, per wheel,
 * skidIntensity decides whether a mark is held open, the contact point's movement is cut into
 * quads written to a per-surface ring buffer, and the wheel track keeps the recent segments so
 * finishMark can fade the mark's tail when it ends. Ring slots carry version counters so a track
 * never fades a quad a newer write has reused. Smoke comes from a seeded generator, so the same
 * seed and inputs give the same particles, and reset restores that seed.
 */
#include "engine/vehicle/skid_marks.h"

#include <algorithm>
#include <cmath>

#include "engine/base/sim_math.h"
#include "engine/vehicle/rigid_body.h"

namespace velk::vehicle {
namespace {

constexpr double kHold = 0.22;
constexpr double kJump = 2.5;
constexpr double kMinStep = 0.075;
constexpr double kPieceLength = 0.28;
constexpr double kStationaryPiece = 0.14;
constexpr double kRepeat = 0.14;
constexpr double kFadeLength = 0.45;
constexpr double kLift = 0.008;

double smoothstep(double x) {
    const double t = std::clamp(x, 0.0, 1.0);
    // Cubic ease 3t² − 2t³ on the clamped input: 0.5 gives 0.5, 0.25 gives 0.15625.
    return t * t * (3 - 2 * t);
}

std::array<float, 3> toFloats(const Vec3& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

}  // namespace

SkidMaterial skidMaterial(SurfaceKind surface) {
    switch (surface) {
    case SurfaceKind::Road: return {0x17191A, 0.62f};
    case SurfaceKind::Grass: return {0x171915, 0.7f};
    case SurfaceKind::Dirt: return {0x312B25, 0.53f};
    }
    return {0x17191A, 0.62f};
}

SkidMarkBuffer::SkidMarkBuffer() : vertices_(kQuads * 4), versions_(kQuads, 0) {}

std::size_t SkidMarkBuffer::write(const std::array<SkidVertex, 4>& quad) {
    const std::size_t slot = next_;
    // Slot s holds vertices 4s to 4s + 3; after kQuads writes the oldest slot is overwritten.
    std::copy(quad.begin(), quad.end(), vertices_.begin() + static_cast<std::ptrdiff_t>(slot * 4));
    ++versions_[slot];
    next_ = (next_ + 1) % kQuads;
    ++written_;
    return slot;
}

void SkidMarkBuffer::clear() {
    std::fill(vertices_.begin(), vertices_.end(), SkidVertex{});
    // Versions keep growing: a segment remembered across a clear must not match.
    for (std::uint32_t& v : versions_) {
        ++v;
    }
    next_ = 0;
    written_ = 0;
}

// Alpha ramps in over the first 0.125 of age, then falls linearly to 0 at life, peaking at 0.48:
// age 0.5 with life 1.5 gives 1 · (2/3) · 0.48 = 0.32.
double SmokeParticle::alpha() const { return std::min(1.0, 8 * age) * (1 - age / life) * 0.48; }
double SmokeParticle::drawSize() const { return size * (1 + 2.6 * age); }

double skidIntensity(const SkidWheelInput& wheel) {
    // No contact, or a load under 300, gives no mark at all.
    if (!wheel.contact || wheel.force < 300) {
        return 0;
    }
    double sliding = 0;
    if (std::fabs(wheel.slip) > 0.25) {
        sliding = std::fabs(wheel.slipSpeed);
    }
    if (std::fabs(wheel.lateralSpeed) > 5.5) {
        sliding = std::max(sliding, std::fabs(wheel.lateralSpeed));
    }
    // A large slip ratio counts with its slip speed, a lateral speed over 5.5 counts as well; the
    // larger speed maps 2..5 onto 0..1, so 3.5 gives 0.5.
    return std::clamp((sliding - 2) / 3, 0.0, 1.0);
}

double smokeIntensity(const SkidWheelInput& wheel) {
    if (!wheel.contact || wheel.force < 500 || std::fabs(wheel.slip) < 0.4) {
        return 0;
    }
    // Smoke needs more load and slip than marks, and maps slip speed 3.5..6.5 onto 0..1.
    return std::clamp((std::fabs(wheel.slipSpeed) - 3.5) / 3, 0.0, 1.0);
}

// Full strength up to speed 10, falling linearly to 0.32 from speed 30 on.
double skidSpeedFade(double carSpeed) { return 1 - 0.68 * std::clamp((carSpeed - 10) / 20, 0.0, 1.0); }

SkidEffect::SkidEffect(std::uint32_t seed) : randomState_(seed), seed_(seed) {}

double SkidEffect::random() {
    // A small linear congruential generator: the same smoke on every target.
    randomState_ = randomState_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the top 53 bits of the state and scales them into [0, 1).
    return static_cast<double>(randomState_ >> 11) * (1.0 / 9007199254740992.0);
}

void SkidEffect::reset() {
    for (SkidMarkBuffer& buffer : buffers_) {
        buffer.clear();
    }
    wheels_ = {};
    particles_.clear();
    randomState_ = seed_;
}

void SkidEffect::update(double dt, double carSpeed, const std::array<SkidWheelInput, 4>& wheels) {
    // Zero, negative or NaN steps do nothing, not even particle ageing.
    if (!(dt > 0)) {
        return;
    }
    const double fade = skidSpeedFade(std::fabs(carSpeed));
    for (std::size_t w = 0; w < 4; ++w) {
        const SkidWheelInput& wheel = wheels[w];
        WheelTrack& track = wheels_[w];
        const double intensity = skidIntensity(wheel);
        // 1. A mark goes on while the wheel slid within the last 0.22 s.
        track.hold = intensity > 0 ? kHold : std::max(0.0, track.hold - dt);
        // Losing contact, running out of hold or changing surface closes the mark; each surface
        // has its own buffer, so a new surface needs a new mark.
        if (track.open && (!wheel.contact || track.hold <= 0 || wheel.surface != track.surface)) {
            finishMark(track);
        }
        // 2. Extend the mark to the contact point.
        if (wheel.contact && track.hold > 0) {
            const double moved = track.previous ? length(wheel.contactPoint - *track.previous) : 0;
            // A first contact, a closed mark or a jump of 2.5 or more starts a fresh mark at the
            // contact point without drawing.
            if (!track.previous || !track.open || moved >= kJump) {
                finishMark(track);
                startMark(track, wheel);
            } else if (moved > kMinStep) {
                // Movement is cut into pieces no longer than 0.28: 0.6 gives ceil(2.14) = 3 pieces
                // of 0.2.
                const int pieces = std::max(1, static_cast<int>(std::ceil(moved / kPieceLength)));
                const Vec3 from = *track.previous;
                for (int i = 0; i < pieces; ++i) {
                    const Vec3 a = from + (wheel.contactPoint - from) * (static_cast<double>(i) / pieces);
                    const Vec3 b = from + (wheel.contactPoint - from) * (static_cast<double>(i + 1) / pieces);
                    addPiece(track, wheel, a, b, intensity, fade, false);
                }
                track.previous = wheel.contactPoint;
            } else if (intensity > 0 && track.repeat <= 0) {
                const Vec3 half = normalized(wheel.forward) * (kStationaryPiece / 2);
                addPiece(track, wheel, wheel.contactPoint - half, wheel.contactPoint + half, intensity, fade, true);
                track.repeat = kRepeat;
            }
        }
        track.repeat = std::max(0.0, track.repeat - dt);
        // 5. Smoke from a spinning tyre.
        const double smoke = smokeIntensity(wheel);
        if (smoke > 0) {
            track.smoke -= dt;
            // A long step can emit several bursts; the interval shrinks from 0.12 to 0.07 as
            // intensity rises.
            while (track.smoke <= 0) {
                emitSmoke(wheel, smoke);
                track.smoke += 0.12 - 0.05 * smoke;
            }
        } else {
            // Resetting to 0 makes the first frame of renewed smoke emit at once.
            track.smoke = 0;
        }
    }
    // Particles drift, rise and die.
    const double drag = simExp(-1.3 * dt);
    for (SmokeParticle& p : particles_) {
        p.age += dt;
        p.velocity = p.velocity * drag;
        p.velocity[1] += 0.42 * dt;
        p.position = p.position + p.velocity * dt;
    }
    std::erase_if(particles_, [](const SmokeParticle& p) { return p.age >= p.life; });
}

void SkidEffect::startMark(WheelTrack& track, const SkidWheelInput& wheel) {
    track.previous = wheel.contactPoint;
    track.open = true;
    track.surface = wheel.surface;
    track.u = 0;
    // Restarting distance and u makes the fade-in and texture coordinate begin at the new mark's
    // first piece.
    track.distance = 0;
    track.segments.clear();
}

void SkidEffect::addPiece(WheelTrack& track, const SkidWheelInput& wheel, const Vec3& a, const Vec3& b,
                          double intensity, double fade, bool stationary) {
    const Vec3 normal = normalized(wheel.contactNormal);
    const double width = 0.15 + 0.055 * intensity;
    Vec3 along = b - a;
    // The piece is projected into the ground plane; when that leaves less than 1e-4, the projected
    // forward axis orients the quad instead.
    along = along - normal * dot(along, normal);
    const double pieceLength = length(along);
    if (pieceLength < 1e-4) {
        along = wheel.forward - normal * dot(wheel.forward, normal);
    }
    const Vec3 side = normalized(cross(along, normal)) * (width / 2);
    const Vec3 lift = normal * kLift;

    const double start = stationary ? track.distance : track.distance;
    // A stationary piece adds no distance to the mark; the floors of 0.3 and 0.42 below keep such
    // pieces visible near a mark's start.
    const double end = stationary ? track.distance : track.distance + pieceLength;
    // Fade-in over the first 0.45 of the mark: a piece ending at 0.225 gets end alpha 0.5.
    double startAlpha = smoothstep(start / kFadeLength);
    double endAlpha = smoothstep(end / kFadeLength);
    if (stationary) {
        startAlpha = std::max(0.3, startAlpha);
        endAlpha = std::max(0.42, endAlpha);
    }
    const double u0 = track.u;
    // u advances one unit per 0.8 of piece length, continuing from the previous piece so the
    // texture runs on.
    const double u1 = track.u + pieceLength / 0.8;
    const SkidMaterial material = skidMaterial(track.surface);
    auto vertex = [&](const Vec3& p, double u, double v, double alpha) {
        SkidVertex out;
        out.position = toFloats(p + lift);
        out.uv = {static_cast<float>(u), static_cast<float>(v)};
        // Channels are unpacked from the packed RGB value into 0..1; alpha also carries the speed
        // fade.
        out.rgba = {static_cast<float>(((material.rgb >> 16) & 0xff) / 255.0),
                    static_cast<float>(((material.rgb >> 8) & 0xff) / 255.0),
                    static_cast<float>((material.rgb & 0xff) / 255.0), static_cast<float>(alpha * fade)};
        return out;
    };
    // Vertices 0 and 1 form the start edge and 2 and 3 the end edge; finishMark relies on this
    // order.
    const std::array<SkidVertex, 4> quad = {vertex(a - side, u0, 0, startAlpha), vertex(a + side, u0, 1, startAlpha),
                                            vertex(b + side, u1, 1, endAlpha), vertex(b - side, u1, 0, endAlpha)};
    SkidMarkBuffer& buffer = buffers_[static_cast<std::size_t>(track.surface)];
    const std::size_t slot = buffer.write(quad);
    track.u = u1;
    track.distance = end;
    // The slot's version at write time lets finishMark recognise a slot reused since.
    track.segments.push_back(OpenSegment{slot, buffer.version(slot), start, end});
    // Only the last stretch can still be faded when the mark ends.
    std::erase_if(track.segments,
                  [&](const OpenSegment& s) { return s.end < track.distance - kFadeLength; });
}

void SkidEffect::finishMark(WheelTrack& track) {
    if (track.open) {
        SkidMarkBuffer& buffer = buffers_[static_cast<std::size_t>(track.surface)];
        for (const OpenSegment& s : track.segments) {
            if (buffer.version(s.slot) != s.version) {
                continue;  // overwritten by a newer mark
            }
            // Fade-out by distance from the mark's end: an edge 0.225 before it is scaled by 0.5,
            // one at the end by 0, and edges 0.45 or more back are untouched.
            const double startFade = smoothstep((track.distance - s.start) / kFadeLength);
            const double endFade = smoothstep((track.distance - s.end) / kFadeLength);
            for (int corner : {0, 1}) {
                buffer.vertex(s.slot, corner).rgba[3] *= static_cast<float>(startFade);
            }
            for (int corner : {2, 3}) {
                buffer.vertex(s.slot, corner).rgba[3] *= static_cast<float>(endFade);
            }
        }
    }
    // These timers outlive the track reset, so hold, the repeat interval and the smoke cadence
    // carry across marks.
    const double repeat = track.repeat;
    const double smoke = track.smoke;
    const double hold = track.hold;
    track = WheelTrack{};
    track.repeat = repeat;
    track.smoke = smoke;
    track.hold = hold;
}

void SkidEffect::emitSmoke(const SkidWheelInput& wheel, double intensity) {
    const Vec3 normal = normalized(wheel.contactNormal);
    // Smoke is thrown against the sign of the slip speed along the wheel's forward axis.
    const double backwards = wheel.slipSpeed > 0 ? -1 : 1;
    for (int i = 0; i < 5; ++i) {
        SmokeParticle p;
        p.position = wheel.contactPoint + normal * 0.08;
        p.velocity = normalized(wheel.forward) * (backwards * (0.25 + 0.5 * intensity)) +
                     Vec3{(random() * 2 - 1) * 0.675, 0.5 + 0.5 * random(), (random() * 2 - 1) * 0.675};
        // Each burst emits 5 particles with life between 1.3 and 2.1 and a size that grows with
        // intensity.
        p.life = 1.3 + 0.8 * random();
        p.size = 0.5 + 0.5 * intensity;
        if (particles_.size() >= kMaxParticles) {
            particles_.erase(particles_.begin());  // the oldest gives way
        }
        particles_.push_back(p);
    }
}

}  // namespace velk::vehicle
