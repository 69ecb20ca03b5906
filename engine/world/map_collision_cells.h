// The square cells that the map's ground and obstacle indices (and the
// streamer's residency) are divided into. A cell is named by a short text
// key, "⌊x/size⌋,⌊z/size⌋" with no spaces, which the diagnostics and the
// worker snapshots show as is; lookups build the key on the stack, so a query
// allocates nothing.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velk::world {

// A region covering more cells than this is left out of an index: one huge
// triangle or box would otherwise land in millions of cells.
inline constexpr double kMapMaxCellsPerItem = 4096;

// A non-finite or astronomically far coordinate falls into a cell that no
// index files anything under (converting it would be undefined, and traps
// in WebAssembly).
inline constexpr std::int64_t kMapNowhereCell = std::numeric_limits<std::int64_t>::min();

inline std::int64_t mapCellIndex(double coordinate, double size) {
    double cell = std::floor(coordinate / size);
    if (!(std::fabs(cell) < 1e15)) return kMapNowhereCell;
    return static_cast<std::int64_t>(cell);
}

// Holds a key without allocating; view() is valid while the object lives.
class MapCellKey {
public:
    MapCellKey(std::int64_t x, std::int64_t z) {
        char* end = std::to_chars(text_, text_ + sizeof(text_), x).ptr;
        *end++ = ',';
        end = std::to_chars(end, text_ + sizeof(text_), z).ptr;
        size_ = static_cast<std::size_t>(end - text_);
    }
    static MapCellKey at(double x, double z, double size) {
        return MapCellKey(mapCellIndex(x, size), mapCellIndex(z, size));
    }
    std::string_view view() const { return {text_, size_}; }
    std::string text() const { return std::string(view()); }

private:
    char text_[48];
    std::size_t size_ = 0;
};

// The inclusive cell range of an x/z extent, and whether it is small enough
// to index.
struct MapCellRange {
    std::int64_t minX = 0, maxX = -1, minZ = 0, maxZ = -1;

    // Non-finite or astronomically far extents give an empty range.
    static MapCellRange of(double minX, double maxX, double minZ, double maxZ, double size) {
        constexpr double kFar = 1e15;
        for (double value : {minX, maxX, minZ, maxZ}) {
            if (!(std::fabs(value / size) < kFar)) return {};
        }
        return {mapCellIndex(minX, size), mapCellIndex(maxX, size), mapCellIndex(minZ, size),
                mapCellIndex(maxZ, size)};
    }
    double cellCount() const {
        return (static_cast<double>(maxX) - static_cast<double>(minX) + 1) *
               (static_cast<double>(maxZ) - static_cast<double>(minZ) + 1);
    }
    bool indexable() const { return cellCount() >= 1 && cellCount() <= kMapMaxCellsPerItem; }

    template <typename Visit>
    void forEach(Visit&& visit) const {
        for (std::int64_t x = minX; x <= maxX; ++x) {
            for (std::int64_t z = minZ; z <= maxZ; ++z) visit(MapCellKey(x, z));
        }
    }
};

struct MapCellKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

template <typename Cell>
using MapCellMap = std::unordered_map<std::string, Cell, MapCellKeyHash, std::equal_to<>>;

}  // namespace velk::world
