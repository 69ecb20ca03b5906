/*
 * Checks the drive log reader and the replay. The reader tests cover comments, blank lines, CRLF
 * endings, flags, repeats, and the line-numbered message for each kind of bad line. The replay
 * test runs one log twice and expects identical hashes and JSON, and expects a different hash from
 * a slightly changed input or another physics frequency.
 */
#include "engine/vehicle/vehicle_sim_replay.h"

#include <gtest/gtest.h>

#include "engine/vehicle/plane_ground.h"
#include "engine/vehicle/vehicle_sim_stock.h"

namespace velk::vehicle {
namespace {

TEST(DriveLog, ReadsFramesFlagsAndRepeats) {
    const auto frames = MUST(parseDriveLog("# a comment\n"
                                           "0.02 0 0 0 0 s x3   # the starter\n"
                                           "\n"
                                           "0.0166 1 -0.5 0.25 1 uc\n"
                                           "0.01 0 0 0 0 -\r\n"));
    // The x3 line gives three frames and the blank line gives none, so the three data lines yield
    // five frames in all.
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_TRUE(frames[2].input.start);
    EXPECT_EQ(frames[2].seconds, 0.02);
    const VehicleInput& busy = frames[3].input;
    EXPECT_EQ(busy.throttle, 1.0);
    EXPECT_EQ(busy.steer, -0.5);
    EXPECT_EQ(busy.brakeAxis, 0.25);
    EXPECT_TRUE(busy.brake);
    EXPECT_EQ(busy.handbrakeAxis, 1.0);
    EXPECT_TRUE(busy.gearUp && busy.clutch);
    EXPECT_FALSE(busy.start || busy.gearDown);
    // The "-" word sets no flags.
    EXPECT_FALSE(frames[4].input.start);
}

TEST(DriveLog, NamesTheLineThatDoesNotRead) {
    struct Case { const char* text; const char* message; };
    // The second case fails on its second line, showing that the count goes by line, not by frame.
    for (Case c : {Case{"0.1 0 0 0\n", "Drive log line 1: expected DT THROTTLE STEER BRAKE HANDBRAKE"},
                   Case{"0.1 0 0 0 0\n0.1 nan 0 0 0\n", "Drive log line 2: not a finite number: nan"},
                   Case{"0.1 0 0 0 0 q\n", "Drive log line 1: unknown flag q"},
                   Case{"0.1 0 0 0 0 x0\n", "Drive log line 1: bad repeat count x0"},
                   Case{"-1 0 0 0 0\n", "Drive log line 1: frame time outside 0..10 s"}}) {
        auto parsed = parseDriveLog(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error().message(), c.message);
    }
}

TEST(DriveReplay, TheSameLogGivesTheSameStateAndAnotherLogAnother) {
    // 90 + 240 + 60 = 390 frames of about 1/60 s at 120 Hz make roughly 780 ticks, hence the check
    // for more than 700.
    const auto log = MUST(parseDriveLog("0.0166667 0 0 0 0 s x90\n"
                                        "0.0166667 1 0 0 0 x240\n"
                                        "0.0166667 0.4 1 0 1 x60\n"));
    PlaneGround ground;
    const VehicleDesign design = stockCarDesign(StockDrive::Drivetrain);
    const DriveReport first = MUST(replayDrive(log, design, ground, 120));
    const DriveReport again = MUST(replayDrive(log, design, ground, 120));
    EXPECT_EQ(first.hash, again.hash);
    EXPECT_EQ(driveReportJson(first), driveReportJson(again));
    EXPECT_GT(first.ticks, 700u);
    EXPECT_GT(-first.position[2], 20.0);  // it drove off
    EXPECT_GT(first.skidQuads, 0u);       // and the handbrake turn left marks

    auto changed = log;
    // Frame 200 lies in the full-throttle block; a steer change of 0.01 there must already alter
    // the final digest.
    changed[200].input.steer = 0.01;
    EXPECT_NE(MUST(replayDrive(changed, design, ground, 120)).hash, first.hash);
    // The same log at 240 Hz takes other steps and must give another digest.
    EXPECT_NE(MUST(replayDrive(log, design, ground, 240)).hash, first.hash);
}

}  // namespace
}  // namespace velk::vehicle
