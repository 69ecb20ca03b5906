// A loaded map as JSON: the summary velk-tool map prints and the workbench
// shows (sources, mesh sources, groups with their placement counts, props,
// emitters, fixtures, warnings), and, with placements, what the preview
// draws.
#pragma once

#include <string>

#include "engine/world/map_load.h"

namespace velk::world {

enum class MapJsonDetail : std::uint8_t {
    Summary,     // counts per group
    Placements,  // every group's instance matrices and paint colours as well
};

std::string mapLoadJson(const MapLoad& load, MapJsonDetail detail = MapJsonDetail::Summary);

}  // namespace velk::world
