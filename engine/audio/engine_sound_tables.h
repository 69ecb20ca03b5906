// The engine part's sound tables: which samples sound at which rpm. A part
// script builds them with getSfxTable(n), clear(), addItem(...) and
// setSfxExhaustMinVol(v); the vehicle audio reads the same calls from the
// part's script source, and the live natives (sfx_table_natives.h) collect
// them when the script runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"

namespace velk::audio {

inline constexpr int kEngineTable = 0;
inline constexpr int kExhaustTable = 2;

struct EngineSoundItem {
    int table = 0;
    std::string pack;  // as the literal names it, dots between the parts ("parts.engines.v8")
    std::uint32_t id = 0;
    double referenceRpm = 0;
    double minRpm = 0;
    double maxRpm = 0;
    double minVolume = 0;
    double maxVolume = 0;
    friend bool operator==(const EngineSoundItem&, const EngineSoundItem&) = default;
};

struct EngineSoundTables {
    std::map<int, std::vector<EngineSoundItem>> tables;  // by table number, items in call order
    double exhaustMinVolume = 0;
    // Items of one table; empty when it has none.
    const std::vector<EngineSoundItem>& table(int number) const;

    void clear(int table) { tables[table].clear(); }
    // Keeps an item whose rpm range is usable: referenceRpm > 0, minRpm >= 0, maxRpm > minRpm.
    bool add(EngineSoundItem item);
};

// The tables as the source's calls build them, in order. Calls on a
// variable no getSfxTable assignment names are ignored, as are items whose
// numbers do not read.
EngineSoundTables readEngineSoundTables(std::string_view source);

}  // namespace velk::audio
