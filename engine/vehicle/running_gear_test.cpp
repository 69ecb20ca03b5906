#include "engine/vehicle/running_gear.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/vehicle/part_fixture.h"

namespace velk::vehicle {
namespace {

// A spring model hanging 0.3 m below its origin, 0.1 m wide.
constexpr ModelBounds kSpringBounds{{-0.05, -0.3, -0.05}, {0.05, 0, 0.05}};

DefinitionRef drawn(std::string_view cfg, std::uint32_t id) {
    auto definition = std::make_shared<PartDefinition>();
    definition->key = {testing::kFixturePack, id};
    definition->config = MUST(parseCfgText(cfg));
    definition->model = PartModel{1, "spring.scx", {}};
    return definition;
}

struct Rig {
    PartWorld world;
    VehiclePart* car = nullptr;
    VehiclePart* spring = nullptr;
};

// A car whose corner 2 (rear left) has its suspension mount at the wheel
// centre and its spring mount 0.4 above and 0.1 behind it.
void build(Rig& rig, std::string_view springCfg) {
    rig.car = MUST(rig.world.create(testing::looseDefinition(
        "wheel -0.8 0.3 -1.3 0 0 0\nwheel 0.8 0.3 -1.3 0 0 0\nwheel -0.8 0.3 1.3 0 0 0\n"
        "slot 0 0 0 0 0 0 203\nslottype 203\n"
        "slot 0 0.4 0.1 0 0 0 223\nslottype 203\n")));
    rig.spring = MUST(rig.world.create(drawn(springCfg, 2)));
    MUST(rig.world.install(*rig.car, 223, *rig.spring, 1));
}

Vec3 drawnAt(const VehiclePart& part, const Vec3& modelPoint) {
    return transformPoint(multiply(part.worldMatrix(), *part.renderAdjustment), modelPoint);
}

void expectNear(const Vec3& actual, const Vec3& expected, const char* what) {
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(actual[axis], expected[axis], 1e-9) << what << " axis " << axis;
}

TEST(RunningGear, TheModelSpansItsLinkPointsWithoutWideningIt) {
    Rig rig;
    // The link ids are corner 0's; the spring hangs on corner 2 and adds 2.
    build(rig, "render 0x1\nlinked 201 221\nslot 0 0 0 0 0 0 1\n");
    VehiclePart* parts[] = {rig.spring};
    ASSERT_TRUE(alignRunningGear(parts, [](const PartDefinition&) -> Result<std::optional<ModelBounds>> {
        return std::optional<ModelBounds>(kSpringBounds);
    }).has_value());
    ASSERT_TRUE(rig.spring->renderAdjustment.has_value());
    const Vec3 lower = {-0.8, 0.3, 1.3}, upper = {-0.8, 0.7, 1.4};
    // Bottom centre on the lower point, top centre on the upper point.
    expectNear(drawnAt(*rig.spring, {0, -0.3, 0}), lower, "bottom");
    expectNear(drawnAt(*rig.spring, {0, 0, 0}), upper, "top");
    // Across its axis the model keeps its width.
    const Vec3 side = drawnAt(*rig.spring, {0.05, -0.3, 0});
    EXPECT_NEAR(std::hypot(side[0] - lower[0], side[1] - lower[1], side[2] - lower[2]), 0.05, 1e-9);
}

TEST(RunningGear, PartsWithoutAUsablePairOrModelAreLeftAlone) {
    const auto bounds = [](ModelBounds b) {
        return [b](const PartDefinition&) -> Result<std::optional<ModelBounds>> { return std::optional<ModelBounds>(b); };
    };
    struct Case {
        const char* name;
        const char* cfg;
        ModelBounds modelBounds;
    };
    const Case cases[] = {
        {"rule for another slot", "render 0x1\nlinked 201 221 224\nslot 0 0 0 0 0 0 1\n", kSpringBounds},
        {"rule without a second id", "render 0x1\nlinked 201\nslot 0 0 0 0 0 0 1\n", kSpringBounds},
        {"points closer than a centimetre", "render 0x1\nlinked 221 221\nslot 0 0 0 0 0 0 1\n", kSpringBounds},
        {"a flat model", "render 0x1\nlinked 201 221\nslot 0 0 0 0 0 0 1\n", {{-0.05, 0, -0.05}, {0.05, 0.005, 0.05}}},
        {"no link lines", "render 0x1\nslot 0 0 0 0 0 0 1\n", kSpringBounds},
    };
    for (const Case& c : cases) {
        Rig rig;
        build(rig, c.cfg);
        VehiclePart* parts[] = {rig.spring};
        ASSERT_TRUE(alignRunningGear(parts, bounds(c.modelBounds)).has_value()) << c.name;
        EXPECT_FALSE(rig.spring->renderAdjustment.has_value()) << c.name;
    }
    // A rule naming the parent slot is taken.
    Rig rig;
    build(rig, "render 0x1\nlinked 201 221 223\nslot 0 0 0 0 0 0 1\n");
    VehiclePart* parts[] = {rig.spring};
    ASSERT_TRUE(alignRunningGear(parts, bounds(kSpringBounds)).has_value());
    EXPECT_TRUE(rig.spring->renderAdjustment.has_value());
}

}  // namespace
}  // namespace velk::vehicle
