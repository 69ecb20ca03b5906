// The records a map's placed objects travel in, from the loader to the
// streamer: one placement as the `.rdb` file (or a packed ground node)
// gives it, the object type it instantiates (read once per type from the
// type's CFG), and the object group the streamer draws as one instanced
// model: every placement of one render of one type that shares category,
// movability and daypart.
//
// Positions are metres in world space; mesh data stays in centimetres until
// a loader scales it (vehicle::kMeshScale).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/vehicle/part_config.h"

namespace velk::world {

using vehicle::Matrix4;
using vehicle::Pose;
using vehicle::Vec3;

// ---- One placement ------------------------------------------------------------

// A placed object as the placement file names it. The type id is a pack
// resource id: its upper 16 bits choose the dependency slot of the map pack.
struct MapPlacement {
    std::uint32_t id = 0;                // the block's hex name, or the packed node's offset
    std::string alias;                   // may be empty
    std::uint32_t typeId = 0;
    std::optional<std::int32_t> seed;    // picks a render variant; absent or negative: position hash
    Pose pose;                           // metres and radians

    friend bool operator==(const MapPlacement&, const MapPlacement&) = default;
};

// ---- What a type is -------------------------------------------------------

// The draw category of an object type, read from its alias. Categories can
// be hidden as a whole and some are precached by cell.
enum class ObjectCategory : std::uint8_t { Other, Trees, Streetlights, Bins, SmallProps };

// Objects lit only by day or only by night (lamp renders); the streamer
// hides the other half by the time of day.
enum class Daypart : std::uint8_t { Always, Day, Night };

// Whether an object can be pushed: movable types become props that the
// physics moves, static ones only add colliders.
enum class Mobility : std::uint8_t { Static, Movable };

// An axis-aligned box in metres; empty until a point is added.
struct Box3 {
    Vec3 min{0, 0, 0};
    Vec3 max{0, 0, 0};
    bool empty = true;

    void add(const Vec3& point) {
        if (empty) {
            min = max = point;
            empty = false;
            return;
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (point[axis] < min[axis]) min[axis] = point[axis];
            if (point[axis] > max[axis]) max[axis] = point[axis];
        }
    }
    Vec3 centre() const {
        return {(min[0] + max[0]) / 2, (min[1] + max[1]) / 2, (min[2] + max[2]) / 2};
    }
    friend bool operator==(const Box3&, const Box3&) = default;
};

// One render an object type draws, after the level-of-detail selection.
struct MapObjectRender {
    std::uint32_t resource = 0;                  // render id without variants
    std::optional<Pose> pose;                    // the render's own pose inside the object
    std::vector<std::uint32_t> variants;         // render ids chosen per placement (may be empty)
    std::vector<std::uint32_t> colors;           // 0xRRGGBB paint colours chosen per placement
    Daypart daypart = Daypart::Always;

    friend bool operator==(const MapObjectRender&, const MapObjectRender&) = default;
};

// An object type (a type-8 entry with an ICFG payload), read once per map
// for all of its placements.
struct MapObjectType {
    std::uint32_t typeId = 0;
    std::string alias;                           // the type entry's alias
    ObjectCategory category = ObjectCategory::Other;
    Mobility mobility = Mobility::Static;
    Box3 bounds;                                 // physical bounds in the type's frame (metres)
    double mass = 0;                             // sum of the body masses (movable types)
    std::vector<MapObjectRender> renders;

    bool movable() const { return mobility == Mobility::Movable; }
    // The radius of the sphere around the type's origin that holds its bounds.
    double radius() const;
};

// ---- What the streamer draws ----------------------------------------------

// One instance of an object group. Terrain chunks carry a rectangle instead
// of a radius: their stream distance is measured to that rectangle.
struct StreamBounds {
    double minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    friend bool operator==(const StreamBounds&, const StreamBounds&) = default;
};

struct GroupPlacement {
    Matrix4 matrix{};                            // world matrix (metres)
    Vec3 position{};                             // the matrix's translation
    std::optional<StreamBounds> bounds;
    std::optional<double> radius;
    std::optional<std::uint32_t> paintColor;     // 24-bit colour
    Mobility mobility = Mobility::Static;
    std::uint32_t sourcePlacement = 0;           // the MapPlacement id it came from (0 for map chunks)

    // The horizontal distance from a focus at which the streamer counts this
    // placement: to the rectangle (0 inside), else to the position less the
    // radius (at least 0).
    double streamDistance(double focusX, double focusZ) const;
    friend bool operator==(const GroupPlacement&, const GroupPlacement&) = default;
};

// The draw role of a map mesh, for the occlusion systems: ground and
// structure chunks of the pack, static uncategorised objects, and props.
enum class OcclusionRole : std::uint8_t { Terrain, Structure, Prop };

struct MapObjectGroup {
    std::string key;                             // "<pack>:<render id>:<category>:<movable|static>:<daypart>"
    std::string pack;                            // the pack the render lives in (normalised path)
    std::uint32_t renderId = 0;
    std::string alias;                           // the object type's alias
    ObjectCategory category = ObjectCategory::Other;
    Mobility mobility = Mobility::Static;
    Daypart daypart = Daypart::Always;
    bool pinned = false;                         // loaded with the map and never released
    OcclusionRole role = OcclusionRole::Structure;
    std::vector<GroupPlacement> placements;
};

// ---- Names --------------------------------------------------------------------

std::string_view categoryName(ObjectCategory category);  // "trees", …, "other"
std::string_view daypartName(Daypart daypart);           // "day", "night", "always"
std::string groupKey(std::string_view pack, std::uint32_t renderId, ObjectCategory category, Mobility mobility,
                     Daypart daypart);

}  // namespace velk::world
