// The pose matrix and the small queries over a parsed PartConfig.
#include "engine/vehicle/part_config.h"

#include <cmath>

#include "engine/base/ascii.h"

namespace velk::vehicle {

Matrix4 identityMatrix() {
    Matrix4 m{};
    for (int i = 0; i < 4; ++i) m[i][i] = 1;
    return m;
}

// Standard row-by-column product a·b. Applied to a point, the result applies b first and then a.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 m{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[row][k] * b[k][column];
            m[row][column] = sum;
        }
    }
    return m;
}

Matrix4 translationMatrix(const Vec3& offset) {
    Matrix4 m = identityMatrix();
    for (int i = 0; i < 3; ++i) m[i][3] = offset[i];
    return m;
}

Matrix4 scaleMatrix(double factor) {
    Matrix4 m = identityMatrix();
    for (int i = 0; i < 3; ++i) m[i][i] = factor;
    return m;
}

// The fourth row is ignored and the point is taken with w = 1, so the translation column is added.
// transformDirection below omits that column, so directions only rotate and scale.
Vec3 transformPoint(const Matrix4& m, const Vec3& p) {
    Vec3 out{};
    for (int row = 0; row < 3; ++row) out[row] = m[row][0] * p[0] + m[row][1] * p[1] + m[row][2] * p[2] + m[row][3];
    return out;
}

Vec3 transformDirection(const Matrix4& m, const Vec3& d) {
    Vec3 out{};
    for (int row = 0; row < 3; ++row) out[row] = m[row][0] * d[0] + m[row][1] * d[1] + m[row][2] * d[2];
    return out;
}

Matrix4 poseMatrix(const Pose& pose) {
    // R = Ry(a) · Rx(b) · Rz(c), written out so that the product needs no
    // three full matrix multiplications.
    const double sy = std::sin(pose.rotation[0]), cy = std::cos(pose.rotation[0]);
    const double sx = std::sin(pose.rotation[1]), cx = std::cos(pose.rotation[1]);
    const double sz = std::sin(pose.rotation[2]), cz = std::cos(pose.rotation[2]);
    Matrix4 m = identityMatrix();
    m[0][0] = cy * cz + sy * sx * sz;
    m[0][1] = -cy * sz + sy * sx * cz;
    m[0][2] = sy * cx;
    m[1][0] = cx * sz;
    m[1][1] = cx * cz;
    m[1][2] = -sx;
    m[2][0] = -sy * cz + cy * sx * sz;
    m[2][1] = sy * sz + cy * sx * cz;
    m[2][2] = cy * cx;
    // The translation sits in the last column, so a pose rotates about its own origin and then
    // moves by position.
    for (int i = 0; i < 3; ++i) m[i][3] = pose.position[i];
    return m;
}

// The scale is applied first, then the pose. The mesh is scaled about its own origin before it is
// rotated and placed.
Matrix4 meshMatrix(const Pose& pose) { return multiply(poseMatrix(pose), scaleMatrix(kMeshScale)); }

// The pointers refer into unknown and stay valid only while this config lives and unknown is not
// resized. The comparison ignores ASCII case.
std::vector<const UnknownLine*> PartConfig::unknownLines(std::string_view lowerCaseCommand) const {
    std::vector<const UnknownLine*> lines;
    for (const UnknownLine& line : unknown) {
        if (equalsIgnoringAsciiCase(line.command, lowerCaseCommand)) lines.push_back(&line);
    }
    return lines;
}

std::vector<std::size_t> extraRenderIndices(const PartConfig& config) {
    std::vector<std::size_t> extras;
    // Extras exist only when the primary render resource is the first entry. Otherwise, and for an
    // empty list, the result is empty.
    if (config.renders.empty() || config.render != config.renders.front().resource) return extras;
    for (std::size_t i = 1; i < config.renders.size(); ++i) {
        const RenderConfig& render = config.renders[i];
        // Index 0 is always skipped, and so is any entry tied to a level of detail or a wheel. The
        // returned indices point into config.renders in ascending order.
        if (!render.lod && !render.wheelIndex) extras.push_back(i);
    }
    return extras;
}

}  // namespace velk::vehicle
