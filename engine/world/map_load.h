// Map loading: a map pack, the packs it depends on and the placement files
// beside them become a scene description. The ground and structure meshes
// are registered for streaming (not drawn here), the drivable surface and
// wall indices are fed through a sink, placed objects are grouped by render
// for instanced drawing, and movable props, ambient sound emitters and
// traffic fixtures are recorded for the systems that own them.
//
// Failures of single mesh sources, object types, render groups, prop bodies
// and dependencies become one warning line each and the load goes on; an
// unreadable map pack or a non-finite ground pose aborts it. A read that has
// not happened yet aborts with a pending error naming the file: whoever
// drives the load reads it and asks again (loadMapReading does this for
// synchronous readers).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/result.h"
#include "engine/data/resource_store.h"
#include "engine/formats/scx_reader.h"
#include "engine/world/map_object_rules.h"
#include "engine/world/map_placement.h"
#include "engine/world/map_rdb.h"

namespace velk::world {

// The files of a game source that are not packs (meshes, placement files),
// by normalised path. A file not read yet answers a pending error.
class MapFiles {
public:
    explicit MapFiles(const GameCatalogue& catalogue) : catalogue_(catalogue) {}
    bool exists(std::string_view normalisedPath) const { return catalogue_.has(normalisedPath); }
    Result<Bytes> read(std::string_view normalisedPath) const;
    void provide(std::string_view normalisedPath, Result<std::vector<std::uint8_t>> bytes);
    const GameCatalogue& catalogue() const { return catalogue_; }

private:
    const GameCatalogue& catalogue_;
    std::unordered_map<std::string, Result<std::vector<std::uint8_t>>> files_;
};

// Where the loaded ground goes: the drivable surface and the wall and box
// indices. The loader also asks it for the ground height when it settles
// movable objects, so the surface must answer as soon as it is fed.
class MapGeometrySink {
public:
    virtual ~MapGeometrySink() = default;
    virtual void addTerrain(const ScxModel& model, std::span<const std::string> textures) = 0;
    virtual void addCollision(const ScxModel& model) = 0;
    virtual void addBox(const Matrix4& matrix, const Vec3& half) = 0;
    // The highest surface under (x, z) no higher than the limit.
    virtual std::optional<double> groundHeight(double x, double z, double limit) const = 0;
};

struct MapLoadOptions {
    std::optional<std::uint32_t> groundId;  // the type-1 entry to use as ground
    bool preserveCamera = false;
};

struct MapSource {
    std::string path;                       // normalised
    std::optional<GroundRecord> ground;
    bool packedGround = false;
    std::size_t chunkRenders = 0;
};

// A mesh source registered for streaming: one pinned terrain group holding a
// single placement at the model's box.
struct MapMeshSource {
    std::string pack;
    std::uint32_t renderId = 0;
    std::string model;                      // normalised path, or "packed ground"
    std::size_t meshes = 0;
    std::size_t triangles = 0;
    bool collisionOnly = false;
    Box3 bounds;                            // metres
    std::vector<std::string> textures;
};

struct MapProp {
    std::uint32_t typeId = 0;
    std::string alias;
    Matrix4 matrix{};                       // after settling on the ground
    Box3 box;                               // in the prop's frame
    double mass = 0;
};

enum class EmitterKind : std::uint8_t { Loop, Random };
struct AmbientEmitter {
    EmitterKind kind = EmitterKind::Loop;
    std::string pack;
    std::uint32_t sound = 0;
    double radius = 0;
    double minDelay = 1, maxDelay = 1;      // seconds, random sounds only
    double fromHour = 0, toHour = 24;
    Vec3 position{};
};

struct TrafficFixture {
    TrafficFixtureKind kind = TrafficFixtureKind::Stop;
    Vec3 position{};
    Pose pose;
};

// Fog, background and camera of the scene the map replaces.
struct MapScene {
    std::uint32_t fogColor = 0x8295A3;
    double fogNear = 260;
    double fogFar = 900;
    bool fogEnabled = true;
    std::uint32_t background = 0x8295A3;    // the fog colour
    double cameraNear = 0.1;
    double cameraFar = 5000;
    std::optional<Vec3> orbitTarget = Vec3{0, 2, -650};    // absent: the camera stays
    std::optional<Vec3> cameraPosition = Vec3{180, 130, -440};
};

struct MapLoad {
    std::string pack;                       // normalised map pack path
    bool singleGround = false;
    std::vector<MapSource> sources;
    std::vector<MapMeshSource> meshSources;
    std::vector<MapObjectGroup> groups;     // mesh-source groups first, then objects in first-seen key order
    std::vector<MapObjectType> types;
    std::vector<MapProp> props;
    std::vector<AmbientEmitter> emitters;
    std::vector<TrafficFixture> fixtures;
    std::vector<std::string> warnings;
    MapScene scene;
    std::size_t loaded = 0;
    std::size_t total = 0;
    std::size_t triangles = 0;
    std::size_t objects = 0;
    std::size_t collisionOnlyMeshes = 0;
    std::size_t nightVariants = 0;
    std::size_t nightInstances = 0;
};

// More placements than this of one object type are dropped with a warning,
// so that a hostile placement file cannot grow the instance buffers without
// bound.
inline constexpr std::size_t kMaxPlacementsPerType = 100'000;

using MapProgress = std::function<void(std::size_t loaded, std::size_t total)>;

Result<MapLoad> loadMap(ResourceStore& store, const MapFiles& files, std::string_view mapPack,
                        const MapLoadOptions& options, MapGeometrySink* sink, const MapProgress& progress = {});

// Loads with a synchronous reader (given the catalogue record's path): reads
// every pack and file the load waits for and asks again.
using MapFileReader = std::function<Result<std::vector<std::uint8_t>>(const std::string& path)>;
Result<MapLoad> loadMapReading(ResourceStore& store, MapFiles& files, const MapFileReader& read,
                               std::string_view mapPack, const MapLoadOptions& options, MapGeometrySink* sink,
                               const MapProgress& progress = {});

}  // namespace velk::world
