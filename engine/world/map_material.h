// How a map mesh is drawn: the material decisions made from an SCX mesh's
// fields, its textures' alpha modes and the map's options. The page builds
// its materials from these decisions; nothing here knows a renderer.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/base/byte_reader.h"
#include "engine/formats/scx_reader.h"

namespace velk::world {

enum class AlphaMode : std::uint8_t { Opaque, Cutout, Blend };

// A DDS texture's alpha, from sampled blocks (at most 4096 blocks, or 65536
// pixels uncompressed): "cutout" when more than 2 % of the samples are clear
// and more than 5 % full, "blend" when any is clear or partial, else
// "opaque". Files that are not DDS, or of a format without alpha, are opaque.
AlphaMode ddsAlphaMode(Bytes bytes);

enum class FaceSides : std::uint8_t { Double, Front };
enum class Emission : std::uint8_t { None, SelfIllumination, Diffuse };

struct MapMaterialOptions {
    bool nightGroup = false;         // the group draws the night variant
    bool modelHasSelfIllumination = false;
    bool backFaceCulling = false;    // the map option "Back-face culling (map)"
    bool distanceCutoff = false;     // fragments beyond the stream range are dropped
};

struct MapMaterial {
    double roughness = 0.65;
    double metalness = 0.12;
    double opacity = 1;              // diffuse alpha, 0…1
    bool transparent = false;
    bool depthWrite = true;
    bool vertexColors = false;       // the mesh has colours: they multiply the diffuse colour
    std::optional<std::uint32_t> lightmap;  // texture index; the lit colour is multiplied through uv2
    bool staticShadow = true;        // the baked shadow term, for meshes without a lightmap
    std::optional<double> alphaTest; // a cutout texture on a material that allows alpha
    Emission emission = Emission::None;
    bool layer2Overlay = false;      // a second-layer texture that is not opaque
    FaceSides sides = FaceSides::Double;
    bool distanceCutoff = false;

    friend bool operator==(const MapMaterial&, const MapMaterial&) = default;
};

// `mainAlpha` is the alpha mode of the mesh's main texture (none when it has
// none), `layer2Alpha` the same for a version-3 second layer.
MapMaterial mapMaterial(std::uint32_t version, const ScxMesh& mesh, std::optional<AlphaMode> mainAlpha,
                        std::optional<AlphaMode> layer2Alpha, const MapMaterialOptions& options);

}  // namespace velk::world
