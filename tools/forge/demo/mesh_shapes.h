// Shapes the forge builds meshes from, in the meshes' own units
// (centimetres): flat quads, boxes, lofted bodies, cylinders and rings.
// Every shape appends to one group, so a part's look is a few calls.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/formats/scx_writer.h"

namespace velk::forge {

using Point3 = std::array<float, 3>;

// A quad (four corners counter-clockwise seen from outside) with a flat normal.
void addQuad(ScxDraftGroup& group, std::array<Point3, 4> corners, Point3 normal,
             std::array<std::array<float, 2>, 4> uvs, std::uint32_t color = 0xFFFFFF);

// An axis-aligned box from `low` to `high`, its faces mapped onto the given
// rectangle (u0, v0, u1, v1) of the texture.
void addBox(ScxDraftGroup& group, Point3 low, Point3 high, std::array<float, 4> uvRect = {0, 0, 1, 1});

// One cross-section of a lofted body: at `z`, the outline spans x from
// -halfWidth to +halfWidth and y from `bottom` to `top`.
struct LoftStation {
    float z, halfWidth, bottom, top;
};

// A closed body through consecutive stations: two sides, a top and a bottom,
// and caps at the first and last station. Texture u follows z, v follows y.
void addLoft(ScxDraftGroup& group, const std::vector<LoftStation>& stations);

// A tube (open at both ends) along the x axis from x0 to x1, of `radius`,
// normals pointing outward (or inward when `inward`).
void addTubeX(ScxDraftGroup& group, float x0, float x1, float radius, int segments, bool inward = false);

// A flat ring in the plane x = `x` between two radii, facing +x or -x; an
// inner radius of 0 makes a disc.
void addRingX(ScxDraftGroup& group, float x, float innerRadius, float outerRadius, int segments, bool facingPlusX);

// A square section of half size `half` swept along `path` (joined back to
// its start when `closed`): rings, coils and bars.
void addSweep(ScxDraftGroup& group, const std::vector<Point3>& path, float half, bool closed);

// A ring of `radius` in the xy plane around `centre` (a steering wheel's rim).
std::vector<Point3> ringPathXY(Point3 centre, float radius, int segments);
// A coil along the y axis from y0 to y1: `turns` turns of `radius`.
std::vector<Point3> coilPathY(float y0, float y1, float radius, int turns);

// A closed cylinder along the y axis from y0 to y1, centred on (x, z).
void addCylinderY(ScxDraftGroup& group, float x, float z, float y0, float y1, float radius, int segments);

}  // namespace velk::forge
