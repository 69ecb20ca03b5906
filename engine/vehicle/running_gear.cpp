/*
 * Fits spring and shock models between two points of the car. linkPair picks two slot ids from the
 * main render's rules and shifts them by the parent slot's corner, and slotPoint finds each id on
 * the parent or an ancestor in the world. alignRunningGear expresses both points in the part's
 * frame and builds a render adjustment that moves, turns and stretches the model along its Y axis
 * to span them. Only renderAdjustment is written; part transforms are not changed.
 */
#include "engine/vehicle/running_gear.h"

#include <cmath>

namespace velk::vehicle {
namespace {

const RenderConfig* mainRender(const PartConfig& config) {
    // The main render is the entry whose resource matches config.render; no match gives nullptr
    // and so no link pair.
    if (!config.render) return nullptr;
    for (const RenderConfig& render : config.renders) {
        if (render.resource == *config.render) return &render;
    }
    return nullptr;
}

// Where the first slot of that id on the part or an ancestor sits in the world.
std::optional<Vec3> slotPoint(const VehiclePart& from, std::uint32_t slotId) {
    // The first part up the chain whose definition has the slot decides; a missing slot matrix
    // there ends the search rather than trying further ancestors.
    for (const VehiclePart* at = &from; at; at = at->parent) {
        if (!at->definition->slot(slotId)) continue;
        const auto matrix = at->slotMatrix(slotId);
        if (!matrix) return std::nullopt;
        // The slot's origin in the world: part world matrix times slot matrix, applied to the zero
        // point.
        return transformPoint(multiply(at->worldMatrix(), *matrix), {0, 0, 0});
    }
    return std::nullopt;
}

Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The rotation taking +Y to the unit direction d (about the axis Y × d).
Matrix4 turnUpTo(const Vec3& d) {
    Matrix4 m = identityMatrix();
    const double c = d[1];  // cos of the angle between +Y and d
    // Y × d = (d.z, 0, −d.x); for a unit d its length is the sine of the angle.
    const Vec3 axis = {d[2], 0, -d[0]};  // Y × d
    const double s = length(axis);
    if (s < 1e-12) {
        // d parallel to Y: identity when pointing up, half a turn about X (Y and Z negated) when
        // pointing down.
        if (c < 0) {  // straight down: half a turn about X
            m[1][1] = -1;
            m[2][2] = -1;
        }
        return m;
    }
    const Vec3 k = {axis[0] / s, axis[1] / s, axis[2] / s};
    const double t = 1 - c;
    // Rodrigues' formula in matrix form: R = c I + s [k]× + (1 − c) k kᵀ.
    m[0][0] = t * k[0] * k[0] + c;
    m[0][1] = t * k[0] * k[1] - s * k[2];
    m[0][2] = t * k[0] * k[2] + s * k[1];
    m[1][0] = t * k[0] * k[1] + s * k[2];
    m[1][1] = t * k[1] * k[1] + c;
    m[1][2] = t * k[1] * k[2] - s * k[0];
    m[2][0] = t * k[0] * k[2] - s * k[1];
    m[2][1] = t * k[1] * k[2] + s * k[0];
    m[2][2] = t * k[2] * k[2] + c;
    return m;
}

}  // namespace

std::optional<std::array<std::uint32_t, 2>> linkPair(const PartDefinition& definition, std::uint32_t parentSlot,
                                                     std::optional<std::uint32_t> parentSlotType) {
    const RenderConfig* render = mainRender(definition.config);
    if (!render) return std::nullopt;
    std::vector<std::vector<std::uint32_t>> rules = render->linkRules;
    if (rules.empty() && render->links) rules.push_back(*render->links);
    // An unknown or absent slot type adds 0; in the test, ids 201 and 221 on corner 2 become 203
    // and 223.
    const std::uint32_t corner = parentSlotType ? slotCorner(*parentSlotType).value_or(0) : 0;
    for (const auto& rule : rules) {
        if (rule.size() < 2) continue;
        // A third value limits the rule to that parent slot; rules with fewer than two values are
        // skipped.
        if (rule.size() >= 3 && rule[2] != parentSlot) continue;
        return std::array<std::uint32_t, 2>{rule[0] + corner, rule[1] + corner};
    }
    return std::nullopt;
}

Result<void> alignRunningGear(std::span<VehiclePart* const> parts, const ModelBoundsOf& boundsOf) {
    for (VehiclePart* part : parts) {
        if (!part->parent || !part->definition->model) continue;
        const SlotConfig* carrierSlot = part->parent->definition->slot(part->parentSlot);
        const auto pair = linkPair(*part->definition, part->parentSlot, carrierSlot ? carrierSlot->type : std::nullopt);
        if (!pair) continue;
        const auto lowerWorld = slotPoint(*part->parent, (*pair)[0]);
        const auto upperWorld = slotPoint(*part->parent, (*pair)[1]);
        if (!lowerWorld || !upperWorld) continue;
        // The points in the part's own frame, where its model is drawn.
        const Matrix4 toPart = affineInverse(part->worldMatrix());
        const Vec3 lower = transformPoint(toPart, *lowerWorld);
        const Vec3 upper = transformPoint(toPart, *upperWorld);
        const Vec3 span = minus(upper, lower);
        const double distance = length(span);
        if (distance < 0.01) continue;
        // A failing bounds callback ends the whole pass with its error; parts handled earlier keep
        // their new adjustment.
        const auto bounds = TRY(boundsOf(*part->definition));
        if (!bounds) continue;
        const double height = bounds->max[1] - bounds->min[1];
        if (height < 0.01) continue;
        // The anchor is the bottom centre of the bounds: x and z mid-points, minimum y.
        const Vec3 centre = {(bounds->min[0] + bounds->max[0]) / 2, bounds->min[1], (bounds->min[2] + bounds->max[2]) / 2};
        Matrix4 stretch = identityMatrix();
        stretch[1][1] = distance / height;
        const Vec3 direction = {span[0] / distance, span[1] / distance, span[2] / distance};
        // Read right to left: move the bottom centre to the origin, scale Y so the height equals
        // the point distance, turn +Y onto the span, then move to the lower point. The test's 0.3
        // high spring between points 0.4123 apart is scaled by about 1.374.
        part->renderAdjustment = multiply(multiply(translationMatrix(lower), turnUpTo(direction)),
                                          multiply(stretch, translationMatrix({-centre[0], -centre[1], -centre[2]})));
    }
    return {};
}

}  // namespace velk::vehicle
