// The record a CFG text becomes: what a car, a car part or a placeable map
// object is made of (meshes, attachment slots, stock parts, bodies, wheels,
// cameras, lamps), plus the rules around it that every reader shares: the
// pose matrix, the `native` property that names a resource's CFG file, the
// ICFG payload that carries CFG text inside a pack, the extra renders, and
// the light mask that decides which lamp renders are lit.
//
// The parser itself lives in cfg_parser.cpp, the light rules in cfg_lights.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/byte_reader.h"
#include "engine/base/result.h"

namespace velk {
class EntryProperties;
}

namespace velk::vehicle {

using Vec3 = std::array<double, 3>;

// Row-major 4×4 matrix acting on column vectors (m[row][column]); the
// translation sits in the last column.
using Matrix4 = std::array<std::array<double, 4>, 4>;

Matrix4 identityMatrix();
Matrix4 multiply(const Matrix4& a, const Matrix4& b);
Matrix4 translationMatrix(const Vec3& offset);
Matrix4 scaleMatrix(double factor);
// The point (w = 1) and the direction (w = 0) moved by a matrix.
Vec3 transformPoint(const Matrix4& m, const Vec3& point);
Vec3 transformDirection(const Matrix4& m, const Vec3& direction);

// A frame given in a CFG line: position in metres, rotation in radians.
// The car faces −Z with +Y up.
struct Pose {
    Vec3 position{};
    Vec3 rotation{};  // about Y, then X, then Z

    friend bool operator==(const Pose&, const Pose&) = default;
};

// translation(position) × Ry(rotation[0]) · Rx(rotation[1]) · Rz(rotation[2]).
Matrix4 poseMatrix(const Pose& pose);
// Meshes are stored in centimetres: where a pose places a mesh, the mesh is
// scaled by 0.01 first (pose matrix × scale 0.01).
inline constexpr double kMeshScale = 0.01;
Matrix4 meshMatrix(const Pose& pose);

// One {resource, slot} entry of a slot's attach or compatible list. The
// resource id names a resource in the pack of the CFG's own resource.
struct SlotLink {
    std::uint32_t resource = 0;
    std::uint32_t slot = 0;

    friend bool operator==(const SlotLink&, const SlotLink&) = default;
};

// A hinged panel (a door, a hood): pivot point, hinge axis, and the opening
// range; `direction` and `low` are recorded as written.
struct SlotFlap {
    Vec3 pivot{};
    Vec3 axis{};
    Vec3 direction{};
    double low = 0;
    double high = 0;

    friend bool operator==(const SlotFlap&, const SlotFlap&) = default;
};

// An attachment point where other parts fit.
struct SlotConfig {
    Pose pose;
    std::uint32_t id = 0;
    std::vector<SlotLink> attach;
    std::vector<SlotLink> compatible;
    std::optional<std::uint32_t> type;  // the frame the pose is given in (see SlotFrame)
    std::optional<Vec3> bonePosition;
    std::optional<SlotFlap> flap;

    friend bool operator==(const SlotConfig&, const SlotConfig&) = default;
};

// A physical body: mass and collision shape ("box" and three half extents,
// "sphere" and one to three radii, or the path of an SCX mesh).
struct BodyConfig {
    Pose pose;
    double mass = 0;                  // ≥ 0
    std::vector<std::string> shape;   // at least one word
    std::optional<bool> collision;    // false after a `nocollision` line; absent means true

    bool collides() const { return collision.value_or(true); }
    friend bool operator==(const BodyConfig&, const BodyConfig&) = default;
};

// A mesh placed by an optional pose.
struct PlacedResource {
    std::uint32_t resource = 0;
    std::optional<Pose> pose;

    friend bool operator==(const PlacedResource&, const PlacedResource&) = default;
};

struct WheelConfig {
    Pose pose;
    std::optional<double> radius;       // from the last `type … sphere r` line
    std::optional<Vec3> spring;         // a copy of the spring current when the wheel was read
    std::vector<double> parameters;     // the numbers after the pose, possibly none
    std::optional<PlacedResource> render;  // the first render read while this wheel was current

    // The factor the wheel turns by when the car steers (0 when not given).
    double steeringFactor() const { return parameters.empty() ? 0.0 : parameters[0]; }
    friend bool operator==(const WheelConfig&, const WheelConfig&) = default;
};

struct CameraConfig {
    Pose pose;
    std::optional<double> fov;

    friend bool operator==(const CameraConfig&, const CameraConfig&) = default;
};

// A drawn mesh (from `render` and `deformable` lines) with what the lines
// after it add to it.
struct RenderConfig {
    std::uint32_t resource = 0;
    std::optional<Pose> pose;
    std::optional<std::uint32_t> wheelIndex;           // the wheel it was read under
    std::optional<std::uint32_t> flags;                // 9-bit lamp mask (LightBit)
    std::optional<std::array<std::uint32_t, 2>> lod;
    std::optional<std::vector<std::uint32_t>> variants;  // resource ids
    std::optional<std::vector<std::uint32_t>> colors;    // 0xRRGGBB-style values
    std::optional<std::vector<std::uint32_t>> links;     // the last `linked` list after it
    std::vector<std::vector<std::uint32_t>> linkRules;   // every `linked` list after it

    friend bool operator==(const RenderConfig&, const RenderConfig&) = default;
};

// A line that no rule consumed (or one that is kept for another reader as
// well, like `type` and `nocollision`).
struct UnknownLine {
    std::uint32_t line = 0;       // from 1
    std::string command;          // as written
    std::vector<std::string> args;

    friend bool operator==(const UnknownLine&, const UnknownLine&) = default;
};

// The defaults an `enginepower` line starts from when it is the first one.
inline constexpr std::array<double, 6> kDefaultEnginePower{200, 10, 0.0001, 0.03, 1000, 50};
// The brake power used when a CFG gives none.
inline constexpr std::array<double, 2> kDefaultBrakePower{1000, 2000};

// One CFG text; every list keeps file order.
struct PartConfig {
    std::vector<SlotConfig> slots;
    std::vector<std::uint32_t> stock;         // resource ids of the stock parts
    std::vector<BodyConfig> bodies;
    std::vector<WheelConfig> wheels;
    std::vector<CameraConfig> cameras;
    std::vector<RenderConfig> renders;
    std::vector<std::vector<std::uint32_t>> links;
    std::vector<UnknownLine> unknown;
    std::optional<std::uint32_t> category;
    std::optional<std::array<double, 6>> enginePower;
    std::optional<std::array<double, 2>> brakePower;
    std::optional<std::uint32_t> mesh;
    std::optional<std::uint32_t> texture;
    std::optional<Pose> steering;             // frame of the steering wheel
    std::optional<Pose> seat;                 // driver seat frame
    std::optional<Vec3> pedals;
    std::optional<double> maxSteer;           // > 0
    std::optional<double> ackermann;          // ≥ 0
    // Derived after the last line: the deformable render if there was one,
    // else the first render.
    std::optional<std::uint32_t> render;
    std::optional<Pose> renderPose;

    // The resource that draws the part: `render`, or `mesh` without one.
    std::optional<std::uint32_t> mainModel() const { return render ? render : mesh; }
    // The lines of a command that stayed unknown, in file order (the
    // command compared in lower case).
    std::vector<const UnknownLine*> unknownLines(std::string_view lowerCaseCommand) const;

    friend bool operator==(const PartConfig&, const PartConfig&) = default;
};

// ---- Parsing -------------------------------------------------------------

// CFG text (UTF-8) to its record, or the first violation, e.g.
// "CFG line 3: invalid slot". No partial result is kept.
Result<PartConfig> parseCfgText(std::string_view text);
// A CFG file's bytes (windows-1252) to its record.
Result<PartConfig> parseCfgBytes(Bytes bytes);

// The CFG text an ICFG payload carries (after its subtype), decoded and with
// glued numbers split; fails with "Invalid ICFG payload" or
// "ICFG subtype missing".
Result<std::string> icfgText(Bytes payload);
// An ICFG payload to its record.
Result<PartConfig> parseIcfgPayload(Bytes payload);

// The renders after the first that have neither `lod` nor `wheelIndex`, but
// only when `render` is the first render's resource; otherwise none. These
// become additional models and lamps of the part. Indices into `renders`.
std::vector<std::size_t> extraRenderIndices(const PartConfig& config);

// ---- The `native` property -------------------------------------------------

enum class NativeKind : std::uint8_t { Car, Part };

struct NativeCfgRef {
    NativeKind kind = NativeKind::Part;
    std::string path;  // normalised game path of the .cfg file

    friend bool operator==(const NativeCfgRef&, const NativeCfgRef&) = default;
};

// A resource's `native` property value: "car" or "part" (any case), white
// space, and a path ending in ".cfg" (any case). Nothing when the value has
// another form; an error when the path breaks the game path rules.
Result<std::optional<NativeCfgRef>> parseNativeProperty(std::string_view value);

// ---- Slot frames ----------------------------------------------------------

enum class SlotFrameKind : std::uint8_t {
    Part,      // type 0 or absent: the part's own frame
    Steering,  // type 11: the `steering` frame
    Wheel,     // 101-199, 201-204, 301-304: the frame of wheel `wheelIndex`
};

struct SlotFrame {
    SlotFrameKind kind = SlotFrameKind::Part;
    std::uint32_t wheelIndex = 0;  // Wheel only: (type mod 100) − 1

    friend bool operator==(const SlotFrame&, const SlotFrame&) = default;
};

// Which frame a slot's pose is given in, checked against the config:
// "slottype 11 requires a steering frame", "slottype {type}: wheel frame
// missing", "Unsupported slot frame type {type}".
Result<SlotFrame> slotFrame(const PartConfig& config, const SlotConfig& slot);
// Wheel mounts (101-199): the wheel index type − 101.
std::optional<std::uint32_t> wheelMountIndex(std::uint32_t slotType);
// For types 101 to 400: the corner (type − 101) mod 10 (0 front-left,
// 1 front-right, 2 rear-left, 3 rear-right for 201-204).
std::optional<std::uint32_t> slotCorner(std::uint32_t slotType);

// ---- Lamps and the light mask --------------------------------------------

enum LightBit : std::uint32_t {
    kBrakeLamps = 1,      // brake pressed
    kReverseLamps = 2,    // reverse gear
    kHeadLamps = 4,       // engine running, before 06:00 or from 18:00
    kLeftIndicator = 16,
    kRightIndicator = 32,
};
inline constexpr std::uint32_t kLampBits = kBrakeLamps | kReverseLamps | kHeadLamps | kLeftIndicator | kRightIndicator;
inline constexpr std::uint32_t kRenderFlagMask = 511;

struct LightInputs {
    bool braking = false;
    bool reverseGear = false;
    bool engineRunning = false;
    double hourOfDay = 12;  // 0 ≤ hour < 24
    bool leftIndicator = false;
    bool rightIndicator = false;
};

std::uint32_t lightMask(const LightInputs& inputs);
// A render with flags 0 is always drawn; otherwise while it shares a bit
// with the light mask.
bool renderLit(std::uint32_t flags, std::uint32_t mask);
// Renders whose flags carry any lamp bit draw a lamp flare.
bool isLampRender(std::uint32_t flags);
// Two pairs of tail-lamp meshes of the game mark their lamps differently;
// their flags are read as the other lamps' (paths compared without regard to
// case or slash direction).
std::uint32_t remappedLampFlags(std::string_view meshPath, std::uint32_t flags);

// A lamp of the car for the indicator rule: its flags and position in the
// car's frame.
struct LampPlacement {
    std::uint32_t flags = 0;
    Vec3 position{};
};
// An amber indicator flare the engine adds because no rear lamp indicates
// on that side: placed at lamp `lampIndex`, lit by `bit`.
struct AddedIndicator {
    std::size_t lampIndex = 0;
    LightBit bit = kLeftIndicator;

    friend bool operator==(const AddedIndicator&, const AddedIndicator&) = default;
};
inline constexpr Vec3 kIndicatorColor{1.0, 0.6, 0.0};
std::vector<AddedIndicator> addedIndicators(const std::vector<LampPlacement>& lamps);

// A lamp's light resource (entry type 13 with an `lf_texture` property).
struct VehicleLight {
    std::uint32_t flareTexture = 0;  // resource id in the same pack
    std::uint32_t glowColorType = 0;
    std::array<double, 4> glowColor{1, 1, 1, 1};  // alpha, red, green, blue
    Vec3 position{0, 0, 0};
    Vec3 direction{0, 0, -1};
    double glowMaxSize = 10;
    double glowOffset = 0;
    double phi = 3.14159265358979323846;
    std::optional<double> textureMode;
    bool spot = false;  // `type spot`
    std::optional<std::uint32_t> horizontalBeamTexture;  // atth_texture
    std::optional<std::uint32_t> verticalBeamTexture;    // attv_texture
    std::array<double, 4> diffuse{1, 1, 1, 1};
    double range = 100;
    double theta = 0;  // 0.7 × phi unless given

    // A spot light with both attenuation textures throws a headlamp beam.
    bool hasBeam() const { return spot && horizontalBeamTexture && verticalBeamTexture; }
    // The flare colour (red, green, blue): `diffuse` when the colour type is 2.
    Vec3 flareColor() const;
    Vec3 beamColor() const { return {diffuse[1], diffuse[2], diffuse[3]}; }
};

// Whether an entry's properties make it a lamp (the caller checks type 13).
bool isLightResource(const EntryProperties& properties);
// Reads a light resource; anything not finite, or a colour, position or
// direction that is not three values, fails with
// "Invalid vehicle light {packPath}:{id}".
Result<VehicleLight> parseVehicleLight(const EntryProperties& properties, std::string_view packPath,
                                       std::uint32_t id);

}  // namespace velk::vehicle
