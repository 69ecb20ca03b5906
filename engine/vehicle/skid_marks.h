// Skid marks and tyre smoke as data: sliding tyres write quads into one ring
// buffer per surface kind, spinning tyres emit smoke particles. The shell
// uploads the buffers' changed quads and draws the particles; everything
// that decides where marks go and how they fade lives here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/vehicle/part_config.h"
#include "engine/vehicle/vehicle_ground.h"

namespace velk::vehicle {

// One vertex of a mark quad: position, texture coordinates, colour with alpha.
struct SkidVertex {
    std::array<float, 3> position{};
    std::array<float, 2> uv{};
    std::array<float, 4> rgba{};
};

struct SkidMaterial {
    std::uint32_t rgb = 0;
    float opacity = 1;
};
// Road 0x17191A at 0.62, grass 0x171915 at 0.7, dirt 0x312B25 at 0.53.
SkidMaterial skidMaterial(SurfaceKind surface);

// A fixed ring of quads, written cyclically; each slot's version grows when
// it is overwritten, so a mark can tell its own quads from newer ones.
class SkidMarkBuffer {
public:
    static constexpr std::size_t kQuads = 1400;

    SkidMarkBuffer();
    // Writes a quad into the next slot and returns that slot.
    std::size_t write(const std::array<SkidVertex, 4>& quad);
    void clear();

    const std::vector<SkidVertex>& vertices() const { return vertices_; }
    std::uint32_t version(std::size_t slot) const { return versions_[slot]; }
    std::size_t written() const { return written_; }  // quads written since the last clear
    SkidVertex& vertex(std::size_t slot, int corner) { return vertices_[slot * 4 + static_cast<std::size_t>(corner)]; }
    const SkidVertex& vertex(std::size_t slot, int corner) const {
        return vertices_[slot * 4 + static_cast<std::size_t>(corner)];
    }

private:
    std::vector<SkidVertex> vertices_;
    std::vector<std::uint32_t> versions_;
    std::size_t next_ = 0;
    std::size_t written_ = 0;
};

// What the effect reads of one wheel each frame.
struct SkidWheelInput {
    bool contact = false;
    double force = 0;         // normal load, N
    double slip = 0;
    double slipSpeed = 0;
    double lateralSpeed = 0;
    Vec3 contactPoint{};
    Vec3 contactNormal{0, 1, 0};
    Vec3 forward{0, 0, -1};
    SurfaceKind surface = SurfaceKind::Road;
};

struct SmokeParticle {
    Vec3 position{};
    Vec3 velocity{};
    double age = 0;
    double life = 1;
    double size = 0.5;
    // min(1, 8 age) (1 − age/life) 0.48.
    double alpha() const;
    // The size grows with age: size (1 + 2.6 age).
    double drawSize() const;
};

// Mark intensity: 0 without contact or below 300 N; else the larger of the
// slip speed (when |slip| > 0.25) and the lateral speed (above 5.5 m/s),
// mapped by clamp((that − 2)/3, 0, 1).
double skidIntensity(const SkidWheelInput& wheel);
// Smoke intensity: 0 without contact, below 500 N or |slip| < 0.4; else clamp((|slip speed| − 3.5)/3, 0, 1).
double smokeIntensity(const SkidWheelInput& wheel);
// Marks fade at speed: 1 − 0.68 clamp((speed − 10)/20, 0, 1).
double skidSpeedFade(double carSpeed);

class SkidEffect {
public:
    static constexpr std::size_t kMaxParticles = 320;

    explicit SkidEffect(std::uint32_t seed = 1);

    // One frame of dt seconds (nothing for dt ≤ 0) with the four wheels' state.
    void update(double dt, double carSpeed, const std::array<SkidWheelInput, 4>& wheels);
    // Clears every mark, open segment and particle (the car was reset).
    void reset();

    const SkidMarkBuffer& buffer(SurfaceKind surface) const { return buffers_[static_cast<std::size_t>(surface)]; }
    const std::vector<SmokeParticle>& particles() const { return particles_; }
    bool markOpen(int wheel) const { return wheels_[static_cast<std::size_t>(wheel)].open; }

private:
    struct OpenSegment {
        std::size_t slot = 0;
        std::uint32_t version = 0;
        double start = 0;  // distance of each end from the mark's start
        double end = 0;
    };
    struct WheelTrack {
        std::optional<Vec3> previous;
        bool open = false;
        SurfaceKind surface = SurfaceKind::Road;
        double u = 0;          // texture units along the mark
        double distance = 0;   // metres from the mark's start
        double hold = 0;
        double repeat = 0;
        double smoke = 0;
        std::vector<OpenSegment> segments;
    };

    void finishMark(WheelTrack& track);
    void startMark(WheelTrack& track, const SkidWheelInput& wheel);
    void addPiece(WheelTrack& track, const SkidWheelInput& wheel, const Vec3& a, const Vec3& b, double intensity,
                  double fade, bool stationary);
    void emitSmoke(const SkidWheelInput& wheel, double intensity);
    double random();  // uniform in [0, 1)

    std::array<SkidMarkBuffer, 3> buffers_;
    std::array<WheelTrack, 4> wheels_;
    std::vector<SmokeParticle> particles_;
    std::uint64_t randomState_;
    std::uint32_t seed_;
};

}  // namespace velk::vehicle
