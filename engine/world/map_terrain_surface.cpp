// The kind of ground a face is made of, read from its texture's file name:
// the map makers named their textures after the material (in English and in
// their own language), and nothing else in the meshes says it.
#include <array>
#include <string>
#include <string_view>

#include "engine/base/ascii.h"
#include "engine/world/map_terrain.h"

namespace velk::world {

SurfaceKind mapSurfaceKind(std::string_view texturePath) {
    std::size_t slash = texturePath.find_last_of("/\\");
    std::string name = asciiLower(slash == std::string_view::npos ? texturePath : texturePath.substr(slash + 1));
    auto mentions = [&](std::initializer_list<std::string_view> words) {
        for (std::string_view word : words) {
            if (name.find(word) != std::string::npos) return true;
        }
        return false;
    };
    if (mentions({"sand", "dirt", "soil", "gravel", "murva", "homok"})) return SurfaceKind::Dirt;
    if (mentions({"grass", "gras", "trava", "fu.dds", "gyep", "lawn"})) return SurfaceKind::Grass;
    return SurfaceKind::Road;
}

}  // namespace velk::world
