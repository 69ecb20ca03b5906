// The Rovuda's meshes, one per part, in centimetres in each part's own frame
// (forward -z, up +y): a chassis pan, a lofted body shell with wheel arches
// and a glass cabin, hood, doors, bumpers and roof panels that sit on it, and
// the running gear: round wheels with rims and tyres, brake discs, coil
// springs, shock absorbers, suspension arms, an engine with its gearbox, a
// fuel tank and a steering wheel.
#include "tools/forge/demo/demo_game.h"
#include "tools/forge/demo/mesh_shapes.h"
#include "tools/forge/demo/rovuda.h"

namespace velk::forge {
namespace {

ScxDraftGroup group(const char* name, std::array<float, 4> diffuse, std::uint16_t texture, float reflection = 0) {
    return ScxDraftGroup{.name = name, .diffuse = diffuse, .textureIndex = texture, .reflection = reflection};
}

constexpr std::array<float, 4> kPaint = {0.12f, 0.32f, 0.62f, 1};
constexpr std::array<float, 4> kDarkMetal = {0.22f, 0.22f, 0.24f, 1};
constexpr std::array<float, 4> kSteel = {0.7f, 0.7f, 0.72f, 1};

std::vector<ScxDraftGroup> chassisPan() {
    ScxDraftGroup pan = group("chassis_pan", kDarkMetal, 0);
    addBox(pan, {-78, 14, -190}, {78, 22, 190});       // floor
    addBox(pan, {-86, 18, -88}, {-76, 30, 84});         // sills
    addBox(pan, {76, 18, -88}, {86, 30, 84});
    addBox(pan, {-60, 20, -175}, {60, 28, -160});       // front cross member
    addBox(pan, {-60, 20, 155}, {60, 28, 170});         // rear cross member
    return {pan};
}

std::vector<ScxDraftGroup> bodyShell() {
    ScxDraftGroup paint = group("shell_paint", kPaint, 0, 0.5f);
    // The lower body to the belt line; the bottom rises over the wheels for the arches.
    addLoft(paint, {
        {-200, 82, 30, 72}, {-180, 88, 26, 84}, {-172, 90, 26, 85}, {-170, 90, 64, 86}, {-94, 90, 64, 90},
        {-92, 90, 24, 90}, {-78, 90, 24, 92}, {86, 90, 24, 95}, {88, 90, 64, 95}, {166, 90, 64, 95},
        {168, 90, 26, 95}, {190, 88, 28, 93}, {200, 84, 32, 88},
    });
    // The cabin: windscreen, side windows and rear window in one glass loft.
    ScxDraftGroup glass = group("cabin_glass", {0.18f, 0.22f, 0.28f, 0.7f}, 1, 0.8f);
    addLoft(glass, {{-80, 78, 90, 93}, {-15, 74, 90, 136}, {80, 72, 93, 138}, {140, 70, 93, 100}});
    return {paint, glass};
}

// Panels are a little proud of the shell, so that each shows as its own piece.
std::vector<ScxDraftGroup> hood() {
    ScxDraftGroup paint = group("hood_paint", kPaint, 0, 0.5f);
    // Hinged at its rear edge (the part's origin), reaching forward to the nose.
    addLoft(paint, {{-122, 80, -14, 0}, {-100, 86, -6, 2}, {0, 88, 2, 5}});
    return {paint};
}

std::vector<ScxDraftGroup> door(float outward) {
    ScxDraftGroup paint = group("door_paint", kPaint, 0, 0.5f);
    // Hinged at its front edge; a panel 112 cm long from the sill to the belt line.
    const float inner = outward < 0 ? -3 : 0, outer = outward < 0 ? 0 : 3;
    addBox(paint, {inner, 0, 0}, {outer, 64, 112}, {0, 0, 1, 1});
    ScxDraftGroup trim = group("door_handle", kSteel, 1, 0.6f);
    const float handle = outward < 0 ? -4 : 3;
    addBox(trim, {handle, 50, 78}, {handle + 1, 53, 92});
    return {paint, trim};
}

std::vector<ScxDraftGroup> bumper(float facing) {
    ScxDraftGroup plastic = group("bumper", {0.08f, 0.08f, 0.09f, 1}, 0);
    // A bar 12 cm deep wrapping around the corners of the body.
    const float near = 0, far = 12 * facing;
    addLoft(plastic, {{std::min(near, far), 82, -10, 14}, {std::max(near, far), 86, -8, 12}});
    // The wrap-around ends, reaching back along the body's corners.
    const float z0 = facing < 0 ? -2.0f : -10.0f, z1 = facing < 0 ? 10.0f : 2.0f;
    addBox(plastic, {-92, -6, z0}, {-80, 10, z1});
    addBox(plastic, {80, -6, z0}, {92, 10, z1});
    return {plastic};
}

std::vector<ScxDraftGroup> roof() {
    ScxDraftGroup paint = group("roof_paint", kPaint, 0, 0.5f);
    addLoft(paint, {{-55, 66, 0, 2}, {-40, 72, 0, 4}, {45, 71, 0, 4}, {58, 68, 0, 2}});
    return {paint};
}

std::vector<ScxDraftGroup> rim() {
    // Axle along x; the face with the spokes looks along -x (outboard on the left side).
    ScxDraftGroup metal = group("rim", kSteel, 0, 0.7f);
    addTubeX(metal, -9, 9, 20, 32);
    addRingX(metal, -9, 0, 20, 32, false);
    addRingX(metal, 9, 0, 20, 32, true);
    return {metal};
}

std::vector<ScxDraftGroup> tyre() {
    ScxDraftGroup rubber = group("tyre", {0.06f, 0.06f, 0.06f, 1}, 0);
    addTubeX(rubber, -10.5f, 10.5f, 31, 40);
    addTubeX(rubber, -10.5f, 10.5f, 20, 40, true);
    addRingX(rubber, -10.5f, 20, 31, 40, false);
    addRingX(rubber, 10.5f, 20, 31, 40, true);
    return {rubber};
}

std::vector<ScxDraftGroup> brake() {
    ScxDraftGroup disc = group("brake_disc", kSteel, 0, 0.4f);
    addTubeX(disc, -1.2f, 1.2f, 16, 24);
    addRingX(disc, -1.2f, 6, 16, 24, false);
    addRingX(disc, 1.2f, 6, 16, 24, true);
    ScxDraftGroup caliper = group("brake_caliper", {0.75f, 0.12f, 0.1f, 1}, 0);
    addBox(caliper, {-3, 8, -14}, {3, 17, -4});
    return {disc, caliper};
}

std::vector<ScxDraftGroup> suspension(float hubX) {
    // From the mount (origin) down to the hub at (hubX, -14, 0): an upright
    // at the hub and a lower arm reaching inboard.
    // The frame's x grows inboard at every corner (the right side's wheel frames are turned).
    ScxDraftGroup arm = group("suspension_arm", kDarkMetal, 0);
    addBox(arm, {hubX + 8, -22, -4}, {hubX + 12, 4, 4});      // upright
    addBox(arm, {hubX + 12, -22, -12}, {hubX + 50, -18, 12});  // lower arm
    return {arm};
}

std::vector<ScxDraftGroup> spring() {
    ScxDraftGroup coil = group("spring_coil", {0.85f, 0.75f, 0.15f, 1}, 0, 0.3f);
    addSweep(coil, coilPathY(-30, 0, 6, 6), 0.8f, false);
    return {coil};
}

std::vector<ScxDraftGroup> shock() {
    ScxDraftGroup body = group("shock_body", kSteel, 0, 0.5f);
    addCylinderY(body, 0, 0, -30, -12, 2.5f, 12);
    addCylinderY(body, 0, 0, -12, 0, 1.0f, 8);
    return {body};
}

std::vector<ScxDraftGroup> engine() {
    ScxDraftGroup block = group("engine_block", {0.55f, 0.56f, 0.58f, 1}, 0, 0.2f);
    addBox(block, {-28, -20, -24}, {28, 18, 24});
    ScxDraftGroup head = group("engine_head", {0.6f, 0.1f, 0.08f, 1}, 0, 0.3f);
    addBox(head, {-24, 18, -20}, {24, 30, 20});
    ScxDraftGroup pulley = group("engine_pulley", kDarkMetal, 0);
    addTubeX(pulley, -31, -28, 8, 16);
    addRingX(pulley, -31, 0, 8, 16, false);
    return {block, head, pulley};
}

std::vector<ScxDraftGroup> gearbox() {
    ScxDraftGroup casing = group("gearbox", {0.62f, 0.6f, 0.55f, 1}, 0, 0.2f);
    addLoft(casing, {{0, 22, -16, 14}, {40, 14, -10, 8}, {60, 8, -6, 4}});
    return {casing};
}

std::vector<ScxDraftGroup> fuelTank() {
    ScxDraftGroup tank = group("fuel_tank", kDarkMetal, 0);
    addBox(tank, {-45, -12, -22}, {45, 12, 22});
    addCylinderY(tank, -35, -15, 12, 18, 3, 10);
    return {tank};
}

std::vector<ScxDraftGroup> steeringWheel() {
    // In the steering frame the column runs along z, the rim faces the driver (+z).
    ScxDraftGroup grip = group("steering_rim", {0.05f, 0.05f, 0.05f, 1}, 0);
    addSweep(grip, ringPathXY({0, 0, 0}, 18, 24), 1.6f, true);
    addSweep(grip, {{-17, 0, 0}, {17, 0, 0}}, 1.0f, false);
    addSweep(grip, {{0, 0, 0}, {0, -17, 0}}, 1.0f, false);
    addSweep(grip, {{0, 0, 0}, {0, 0, -20}}, 1.8f, false);
    return {grip};
}

std::vector<ScxDraftGroup> displayStand() {
    ScxDraftGroup top = group("stand_top", {0.3f, 0.3f, 0.32f, 1}, 0, 0.2f);
    addCylinderY(top, 0, 0, 0, 10, 260, 48);
    return {top};
}

}  // namespace

std::vector<ForgedFile> rovudaMeshes() {
    const std::string folder = std::string(kRovudaFolder) + "/meshes/";
    return {
        {folder + "chassis.scx", writeScxV4(chassisPan())},
        {folder + "shell.scx", writeScxV4(bodyShell())},
        {folder + "hood.scx", writeScxV4(hood())},
        {folder + "door_left.scx", writeScxV4(door(-1))},
        {folder + "door_right.scx", writeScxV4(door(1))},
        {folder + "bumper_front.scx", writeScxV4(bumper(-1))},
        {folder + "bumper_rear.scx", writeScxV4(bumper(1))},
        {folder + "roof.scx", writeScxV4(roof())},
        {folder + "rim.scx", writeScxV4(rim())},
        {folder + "tyre.scx", writeScxV4(tyre())},
        {folder + "brake.scx", writeScxV4(brake())},
        {folder + "suspension_front.scx", writeScxV4(suspension(-5.5f))},
        {folder + "suspension_rear.scx", writeScxV4(suspension(7.5f))},
        {folder + "spring.scx", writeScxV4(spring())},
        {folder + "shock.scx", writeScxV4(shock())},
        {folder + "engine.scx", writeScxV4(engine())},
        {folder + "gearbox.scx", writeScxV4(gearbox())},
        {folder + "fuel_tank.scx", writeScxV4(fuelTank())},
        {folder + "steering_wheel.scx", writeScxV4(steeringWheel())},
        {folder + "display_stand.scx", writeScxV4(displayStand())},
    };
}

}  // namespace velk::forge
