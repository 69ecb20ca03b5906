/*
 * Checks PartAssembler's stock assembly and PartDefinitions against small packs built by
 * PartFixture, where each part id gets CFG text and an alias. layout turns the finished world into
 * one line per part, so a single comparison checks both the install order and where each part
 * went. The cases cover first-fit placement across passes, a part that can never be placed,
 * failures that reach the caller with their messages, wheel frames moved by StockOptions,
 * definition caching after a pending load, and the resolution of models and lamps.
 */
#include "engine/vehicle/part_assembler.h"

#include <gtest/gtest.h>

#include "engine/vehicle/part_fixture.h"

namespace velk::vehicle {
namespace {

using testing::kFixturePack;
using testing::PartFixture;

// The aliases of the world's parts in part order, each with where it hangs.
std::vector<std::string> layout(const StockAssembly& assembly) {
    std::vector<std::string> lines;
    // The world's part order is creation order here, so the root comes first and later lines
    // follow the sequence of installs.
    for (const auto& [id, part] : assembly.world->parts()) {
        lines.push_back(part->parent ? std::format("{} on {}:{} by {}", part->definition->alias,
                                                   part->parent->definition->alias, part->parentSlot, part->ownSlot)
                                     : part->definition->alias);
    }
    return lines;
}

// Pending starts as [wheel, arm, arm, arm]. The wheel finds no arm yet. The first arm takes car:10
// and appends its wheel. Because erasing keeps the index in place, the next arm is checked
// straight away and takes car:11, appending a second wheel. The third arm finds both car slots
// taken. The two appended wheels then take slot 2 of each arm, since slot 1 of each arm is taken
// by the car. The second pass installs nothing, so the car's own wheel and the third arm become
// warnings, in pending order.
TEST(StockAssembly, InstallsEachStockPartWhereItFirstFitsAndItsOwnStockAfterIt) {
    PartFixture fixture;
    fixture
        .part(1,
              "slot 0 0 0 0 0 0 10\nattach 0x2 1\n"
              "slot 0 0 1 0 0 0 11\nattach 0x2 1\n"
              "stockpart 0x3\nstockpart 0x2\nstockpart 0x2\nstockpart 0x2\n",
              "car")
        .part(2, "slot 0 0 0 0 0 0 1\nslot 0 1 0 0 0 0 2\nstockpart 0x3\n", "arm")
        .part(3, "slot 0 0 0 0 0 0 1\nattach 0x2 2\n", "wheel");
    const auto assembly = fixture.stock(1);
    ASSERT_TRUE(assembly.has_value()) << assembly.error().message();
    // The car's own wheel finds no arm in the first pass; each arm brings a
    // wheel that the same pass places, so the car's wheel and the third arm
    // are left over.
    EXPECT_EQ(layout(*assembly), (std::vector<std::string>{"car", "arm on car:10 by 1", "arm on car:11 by 1",
                                                          "wheel on arm:2 by 1", "wheel on arm:2 by 1"}));
    // Parts 4 and 5 are the wheels that arms 2 and 3 brought, each installed on its own arm.
    EXPECT_EQ(assembly->world->part(4)->parent, assembly->world->part(2));
    EXPECT_EQ(assembly->world->part(5)->parent, assembly->world->part(3));
    EXPECT_EQ(assembly->warnings,
              (std::vector<std::string>{
                  std::format("Uninstalled stockpart {}:3 (wheel): compatible slot not resolved", kFixturePack),
                  std::format("Uninstalled stockpart {}:2 (arm): compatible slot not resolved", kFixturePack)}));
    // Leftover parts are only warnings, so a successful assembly keeps its world.
    EXPECT_FALSE(assembly->world->disposed());
}

// The car's slot declares no attach line, so the loop part finds no free slot. No part of its own
// definition is in the world for it to match either. It stays pending, leaving one part and one
// warning.
TEST(StockAssembly, APartWhoseSlotsReferToItselfNeverGoesOnItself) {
    PartFixture fixture;
    fixture.part(1, "slot 0 0 0 0 0 0 1\nstockpart 0x2\n", "car")
        .part(2, "slot 0 0 0 0 0 0 1\nattach 0x2 2\ncompatible 0x2 1\nslot 0 0 0 0 0 0 2\nattach 0x2 1\n", "loop");
    const auto assembly = fixture.stock(1);
    ASSERT_TRUE(assembly.has_value()) << assembly.error().message();
    EXPECT_EQ(assembly->world->parts().size(), 1u);
    ASSERT_EQ(assembly->warnings.size(), 1u);
    EXPECT_TRUE(assembly->warnings[0].starts_with("Uninstalled stockpart")) << assembly->warnings[0];
}

TEST(StockAssembly, FailuresPassOnWithTheirMessages) {
    struct Case {
        const char* name;
        std::function<void(PartFixture&)> build;
        std::string message;
    };
    std::string many;
    // This makes 1001 stock entries. Pending alone then exceeds kMaxStockParts (1000), so the
    // limit check fails before anything is installed.
    for (int i = 0; i <= 1000; ++i) many += "stockpart 0x2\n";
    const Case cases[] = {
        {"more stock than the limit",
         [&](PartFixture& f) { f.part(1, many).part(2, "slot 0 0 0 0 0 0 1\n"); }, "Stock expansion limit"},
        {"stock that multiplies itself past the limit",
         [](PartFixture& f) {
             // Each part 2 fits on the car or on another part 2's second slot and brings two more
             // of itself. Every install removes one pending entry and adds two, so pending plus
             // installed grows by two per install until it passes the limit.
             f.part(1, "slot 0 0 0 0 0 0 1\nattach 0x2 1\nstockpart 0x2\n")
                 .part(2, "slot 0 0 0 0 0 0 1\nslot 0 0 0 0 0 0 2\nattach 0x2 1\nstockpart 0x2\nstockpart 0x2\n");
         },
         "Stock expansion limit"},
        {"stock part without a CFG",
         [](PartFixture& f) { f.part(1, "stockpart 0x5\n").entry(5, 8, "bare", "mass 3\r\n"); },
         std::format("No native car/part CFG: {}:5", kFixturePack)},
        {"stock part whose CFG is broken",
         [](PartFixture& f) { f.part(1, "stockpart 0x2\n").part(2, "attach 0x1 1\n"); },
         "cars/fixture/part_2.cfg: CFG line 1: attach before slot"},
        {"stock part that is not in the pack", [](PartFixture& f) { f.part(1, "stockpart 0x7\n"); },
         std::format("Resource 0x7 missing in {}", kFixturePack)},
    };
    // Each case gets a fresh fixture, so no cached definition carries over from one case to the
    // next.
    for (const Case& c : cases) {
        PartFixture fixture;
        c.build(fixture);
        const auto assembly = fixture.stock(1);
        ASSERT_FALSE(assembly.has_value()) << c.name;
        EXPECT_EQ(assembly.error().message(), c.message) << c.name;
    }
}

// The expected strut origin is the car's second wheel (0.8, 0.3, -1.3) moved by that wheel's x
// offset of -0.03 and by the y offset of 0.2, which gives (0.77, 0.5, -1.3).
TEST(StockAssembly, WheelFramesOfTheRootMoveToTheSuspensionMounts) {
    PartFixture fixture;
    fixture.part(1,
                 "wheel -0.8 0.3 -1.3 0 0 0\nwheel 0.8 0.3 -1.3 0 0 0\n"
                 "slot 0 0 0 0 0 0 202\nslottype 202\nattach 0x2 1\nstockpart 0x2\n",
                 "car")
        .part(2, "slot 0 0 0 0 0 0 1\n", "strut");
    StockOptions options;
    options.suspensionMountOffsetY = 0.2;
    options.suspensionMountOffsets = {0.01, -0.03, 0, 0};
    const auto assembly = fixture.stock(1, options);
    ASSERT_TRUE(assembly.has_value()) << assembly.error().message();
    const VehiclePart& strut = *assembly->world->part(2);
    const Vec3 at = transformPoint(strut.worldMatrix(), {0, 0, 0});
    EXPECT_NEAR(at[0], 0.77, 1e-12);
    EXPECT_NEAR(at[1], 0.5, 1e-12);
    EXPECT_NEAR(at[2], -1.3, 1e-12);
}

// The first request finds no file read yet and reports pending without caching anything. Once
// loaded, the same request returns the identical cached object.
TEST(PartDefinitions, AreKeptOnceLoadedAndAskedAgainAfterAFailure) {
    PartFixture fixture;
    fixture.part(1, "slot 0 0 0 0 0 0 1\n", "kept");
    PartDefinitions& definitions = fixture.assembler().definitions();
    // Nothing is read yet: the load waits, and leaves nothing behind.
    const auto waiting = definitions.definition(kFixturePack, 1);
    ASSERT_FALSE(waiting.has_value());
    EXPECT_TRUE(waiting.error().isPending());
    EXPECT_EQ(definitions.cachedCount(), 0u);
    const DefinitionRef first = MUST(fixture.definition(1));
    EXPECT_EQ(first->alias, "kept");
    EXPECT_EQ(first->cfgPath, "cars/fixture/part_1.cfg");
    EXPECT_EQ(MUST(definitions.definition(kFixturePack, 1)).get(), first.get());
    EXPECT_EQ(definitions.cachedCount(), 1u);
}

// The first render becomes the model with its texture resolved to a path. The lamp keeps its flags
// and its flare texture as a resource id. The third render, which has a position, becomes an
// additional model posed at x 0.5.
TEST(PartDefinitions, ResolveTheirModelsAndLamps) {
    PartFixture fixture;
    fixture.part(1, "render 0x10\nrender 0x11 0 1 2\nflags 1\nrender 0x12 0.5 0 0\nslot 0 0 0 0 0 0 1\n", "lit")
        .entry(0x10, 14, "body", "sourcefile cars/fixture/body.scx\r\ntexture 0x20\r\n")
        .entry(0x11, 13, "lamp", "lf_texture 0x20\r\nposition 0 0 0\r\n")
        .entry(0x12, 14, "mirror", "sourcefile cars/fixture/mirror.scx\r\n")
        .entry(0x20, 7, "paint", "sourcefile cars/fixture/paint.png\r\n");
    const DefinitionRef definition = MUST(fixture.definition(1));
    ASSERT_TRUE(definition->model.has_value());
    EXPECT_EQ(definition->model->mesh, "cars/fixture/body.scx");
    EXPECT_EQ(definition->model->textures, std::vector<std::string>{"cars/fixture/paint.png"});
    ASSERT_EQ(definition->lights.size(), 1u);
    EXPECT_EQ(definition->lights[0].flags, 1u);
    EXPECT_EQ(definition->lights[0].source.flareTexture, 0x20u);
    ASSERT_EQ(definition->additionalModels.size(), 1u);
    EXPECT_EQ(definition->additionalModels[0].model.mesh, "cars/fixture/mirror.scx");
    EXPECT_EQ(definition->additionalModels[0].pose->position, (Vec3{0.5, 0, 0}));
}

}  // namespace
}  // namespace velk::vehicle
