// The rules that turn an object type's names and render lines into how the
// map draws it: its category (from the alias), whether it is a building,
// a traffic sign or signal, a night variant; which of its renders are used,
// which variant and paint colour each placement takes, and which renders
// only show by day or by night.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/vehicle/part_config.h"
#include "engine/world/map_placement.h"

namespace velk::world {

// From the type's alias (trimmed, any case).
ObjectCategory objectCategory(std::string_view alias);
// Building aliases get unified building materials.
bool isBuildingAlias(std::string_view alias);

enum class TrafficFixtureKind : std::uint8_t { Signal, Stop, Yield };
std::string_view trafficFixtureName(TrafficFixtureKind kind);  // "signal", "stop", "yield"
// A type whose subtype is "trlight" is a signal; else its alias names a stop
// or a yield sign as a word.
std::optional<TrafficFixtureKind> trafficFixtureKind(std::string_view subtype, std::string_view alias);

// Whether an alias has "night" as a word (delimited by the ends, "\", "/",
// space, "_" or "-", and after it also by ".").
bool aliasNamesNight(std::string_view alias);

// The renders a type draws: of those with a level-of-detail pair only the
// one with the largest sum (ties: the larger second value, then the first);
// all others. Indices into `renders`, in order.
std::vector<std::size_t> selectedRenders(const std::vector<vehicle::RenderConfig>& renders);

// Per render: Day for lamp-flagged renders (4) that also carry 64, Night for
// lamp-flagged renders without 64, but only when the type has both kinds.
std::vector<Daypart> renderDayparts(const std::vector<vehicle::RenderConfig>& renders);

// The index a placement picks its variant and colour with: its seed when
// present and not negative, else (x + y) + z of its position in single
// precision, truncated and masked to 31 bits.
std::uint32_t variantIndex(std::optional<std::int32_t> seed, const Vec3& position);

}  // namespace velk::world
