// The game data layer's answers as JSON, for the workbench and the command
// line: a parsed pack with its entries' properties, an SDAT container.
#pragma once

#include <string>

#include "engine/data/json_writer.h"
#include "engine/data/rpak_reader.h"
#include "engine/data/sdat.h"

namespace velk {

// {"version", "dependencies": [{"id", "path", "trailer"}], "entries": [{"superId", "typeId", "type",
// "flags", "compatibility", "offset", "size", "alias", "properties": [{"key", "value", "line"}]}],
// "warnings": [...]}; "properties" only for entries whose payload is property text.
std::string rpakJson(const RpakFile& pack);
// The same into a writer, which may hand it on as it goes (see JsonWriter).
void writeRpakJson(const RpakFile& pack, JsonWriter& json);

// {"type", "flags", "payloadSize", "remountPacks": [{"ordinal", "path"}], "unsaved": [{"ordinal", "kind",
// "size"}], "roundTrip"}: roundTrip tells whether encoding the parsed container gives back `bytes`.
std::string sdatJson(const SdatContainer& container, Bytes bytes);

}  // namespace velk
