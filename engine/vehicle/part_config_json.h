// A PartConfig as JSON, with the record's own field names: resource ids as
// numbers, optional fields that are absent left out. The command line and
// the workbench show parsed CFG files this way.
#pragma once

#include <string>

#include "engine/data/json_writer.h"
#include "engine/vehicle/part_config.h"

namespace velk::vehicle {

void writePartConfigJson(JsonWriter& json, const PartConfig& config);
std::string partConfigJson(const PartConfig& config);

}  // namespace velk::vehicle
