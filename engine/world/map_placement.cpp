/*
 * Geometry helpers for placement records, the object type's bounding radius and a group
 * placement's stream distance, plus the names from which group keys are built.
 */
#include "engine/world/map_placement.h"

#include <algorithm>
#include <cmath>
#include <format>

namespace velk::world {

double MapObjectType::radius() const {
    // Empty bounds have radius 0.
    if (bounds.empty) return 0;
    double largest = 0;
    // The farthest corner of the box from the type's origin.
    for (int corner = 0; corner < 8; ++corner) {
        // The corner's bits pick min or max on each axis; corner 5 (0b101) takes max x, min y and
        // max z.
        const Vec3 point{corner & 1 ? bounds.max[0] : bounds.min[0], corner & 2 ? bounds.max[1] : bounds.min[1],
                         corner & 4 ? bounds.max[2] : bounds.min[2]};
        largest = std::max(largest, std::hypot(point[0], point[1], point[2]));
    }
    return largest;
}

double GroupPlacement::streamDistance(double focusX, double focusZ) const {
    if (bounds) {
        // Each term is 0 inside the span; for min 0, max 10 and focus 12, dx is 2.
        const double dx = std::max({bounds->minX - focusX, 0.0, focusX - bounds->maxX});
        const double dz = std::max({bounds->minZ - focusZ, 0.0, focusZ - bounds->maxZ});
        return std::hypot(dx, dz);
    }
    // A missing radius counts as 0; a result below 0 means the focus is inside the radius and is
    // clamped to 0.
    const double distance = std::hypot(position[0] - focusX, position[2] - focusZ) - radius.value_or(0);
    return std::max(distance, 0.0);
}

std::string_view categoryName(ObjectCategory category) {
    switch (category) {
    case ObjectCategory::Trees: return "trees";
    case ObjectCategory::Streetlights: return "streetlights";
    case ObjectCategory::Bins: return "bins";
    case ObjectCategory::SmallProps: return "small-props";
    // Falls out of the switch to the shared "other" return below.
    case ObjectCategory::Other: break;
    }
    return "other";
}

std::string_view daypartName(Daypart daypart) {
    switch (daypart) {
    case Daypart::Day: return "day";
    case Daypart::Night: return "night";
    case Daypart::Always: break;
    }
    return "always";
}

std::string groupKey(std::string_view pack, std::uint32_t renderId, ObjectCategory category, Mobility mobility,
                     Daypart daypart) {
    // For example, pack "p", render 7, Trees, Static and Day give "p:7:trees:static:day".
    return std::format("{}:{}:{}:{}:{}", pack, renderId, categoryName(category),
                       mobility == Mobility::Movable ? "movable" : "static", daypartName(daypart));
}

}  // namespace velk::world
