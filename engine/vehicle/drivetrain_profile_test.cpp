/*
 * Tests profile reading in three ways. It checks kind detection from extends names and CFG paths.
 * It reads a sample gearbox source and checks the comments it skips, the first-wins assignments,
 * the unit calls, the non-constant values it drops, and the known calls with their argument
 * patterns. It then checks sources with no profile and sources cut off mid-expression.
 */
#include "engine/vehicle/drivetrain_profile.h"

#include <gtest/gtest.h>

namespace velk::vehicle {
namespace {

// SpringSeat gets no kind because "Spring" must end the name, and a mixed-case backslash path
// under Engines still counts as an engine part.
TEST(DrivetrainProfile, KindFromTheClassItExtends) {
    const struct {
        const char* extends;
        const char* cfg;
        std::optional<ProfileKind> kind;
    } cases[] = {
        {"FrontSuspension", "", ProfileKind::Suspension},
        {"CoilSpring", "", ProfileKind::Spring},
        {"SpringSeat", "", std::nullopt},
        {"GasShockAbsorber", "", ProfileKind::Shock},
        {"DiscBrake", "", ProfileKind::Brake},
        {"SwayBar", "", ProfileKind::Sway},
        {"Block", "parts\\Engines\\v8\\block.cfg", ProfileKind::Engine},
        {"Block", "parts/body/hood.cfg", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(profileKind(c.extends, c.cfg), c.kind) << c.extends;
}

TEST(DrivetrainProfile, ConstantAssignmentsAndKnownCalls) {
    // "Transmission" matches no chassis kind, so the Engine kind comes from the CFG path.
    const auto profile = readMechanicalProfile(R"java(
package java.game.cars;
// force = 1; in a comment is not read
public class Gearbox extends Transmission
{
    public Gearbox( int id )
    {
        super( id );
        /* ratio[1] = 9; */
        gears = 5;
        ratio[1] = 3.5;   ratio[2] = 7.0 / 3;
        ratio[1] = 4.0;   // the first assignment wins
        end_ratio = 3.9f;
        rim = Inch2Meter( 15 ) / 2;
        force = kgfPmm2NPm( 2.5 );
        drive_type = DT_RWD;
        type = Transmission.TT_MANUAL;
        name = "Five speed";
        mass = weight * 2;
        inertia = -(0.1 + 0.05) * 2;
        dynodata.bore = 0.0825;
        calculateOptandRange( 60000, 100000 );
        default_P_turbo_waste = 0.8;
        P_turbo_waste = default_P_turbo_waste;
        if (gears == 6) ratio[6] = 0.7;
        wheel.setHub( 0.1, 0.2, x, 0.3 );
        wheel.setHub( 9, 9 );
        renderID_FL = cars.racers.Rovuda:0x00a1r;
        the_car.setSlotPos( 221 + wheelID, new Vector3( 0, 0.31, -0.5 ), null );
        the_car.setSlotPos( 231 + wheelID, new Vector3( 0, 0.31, 0.09 ), null );
    }
}
)java", "parts/engines/Gearbox.java", "parts/engines/gearbox.cfg");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->kind, ProfileKind::Engine);
    EXPECT_EQ(profile->source, "parts/engines/Gearbox.java");
    // "ratio[6]" appears even though it sits inside an `if`, because the scanner ignores control
    // flow.
    const std::map<std::string, double> expected = {
        {"gears", 5},
        {"ratio[1]", 3.5},
        {"ratio[2]", 7.0 / 3},
        {"ratio[6]", 0.7},
        {"end_ratio", 3.9},
        {"rim", 15 * 0.0254 / 2},
        {"force", 2.5 * 9810},
        {"inertia", -0.3},
        {"dynodata.bore", 0.0825},
        {"default_P_turbo_waste", 0.8},
        {"P_turbo_waste", 0.8},
        {"rpm_turbo_opt", 80000},
        {"rpm_turbo_range", 20000},
    };
    // Matching sizes show that non-constant lines such as `mass`, `name` and `super( id )`, and
    // the commented-out ratio, added nothing.
    ASSERT_EQ(profile->values.size(), expected.size());
    for (const auto& [name, value] : expected) EXPECT_NEAR(profile->value(name).value_or(-1), value, 1e-12) << name;
    EXPECT_FALSE(profile->value("mass"));  // not a constant
    EXPECT_EQ(profile->drive, "DT_RWD");
    EXPECT_EQ(profile->transmissionType, "TT_MANUAL");
    // `x` is skipped, and the second setHub call is ignored once the hub has values.
    EXPECT_EQ(profile->hub, (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_TRUE(profile->arm.empty());
    EXPECT_EQ(profile->renderVariants.at("FL"), (ScriptResource{"cars.racers.Rovuda", 0xa1}));
    EXPECT_EQ(profile->slotPositions,
              (std::vector<SlotPosition>{{221, {0, 0.31, -0.5}}, {231, {0, 0.31, 0.09}}}));
}

TEST(DrivetrainProfile, PartsWithoutAProfileAndBrokenSources) {
    // "Panel" matches no kind and the CFG path is not under engines.
    EXPECT_FALSE(readMechanicalProfile("public class Door extends Panel { }", "a.java", "parts/body/door.cfg"));
    // Unfinished text reads what it can and never runs past its end.
    const auto broken = readMechanicalProfile("class X extends Spring { force = (1 + ; k = 2; ratio[ = 3; /* open",
                                              "x.java", "");
    ASSERT_TRUE(broken);
    // `force = (1 + ;` and `ratio[ = 3;` both fail to parse, so only `k` survives.
    EXPECT_EQ(broken->values, (std::map<std::string, double>{{"k", 2}}));
}

}  // namespace
}  // namespace velk::vehicle
