// velk-tool dyno on a small game folder: an engine part whose script fills
// a DynoData object, and the failures on the way to it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/data/rpak_writer.h"
#include "engine/vehicle/dyno.h"
#include "tools/velk-tool/command_test_support.h"

namespace velk::tool {

// Defined in command_dyno.cpp; it is declared here so the test can call it through runCommand.
int runDyno(Arguments arguments);

namespace {

// Script-side DynoData with default field values; calcDyno has no body, so the dyno natives must
// answer it.
constexpr const char* kDynoData = R"java(package java.game.parts;
public class DynoData {
    public float cylinders = 4;
    public float bore = 0.082;
    public float stroke = 0.09;
    public float maxRPM;
    public DynoData() { }
    public native int calcDyno(float size);
}
)java";

// The constructor overwrites four fields. The bore (5/64) and stroke (9/128) are binary fractions,
// so a float stores them exactly.
constexpr const char* kEngine = R"java(package java.game.parts;
public class TestEngine {
    public DynoData dynodata;
    public TestEngine(int id) {
        dynodata = new DynoData();
        dynodata.cylinders = 6;
        dynodata.bore = 0.078125;
        dynodata.stroke = 0.0703125;
        dynodata.maxRPM = 7000;
    }
}
)java";

// Has no dynodata field, so asking for its dyno fails with "not an engine block".
constexpr const char* kGearbox = R"java(package java.game.parts;
public class TestGearbox {
    public TestGearbox(int id) { }
}
)java";

// The car script only needs to construct; the engine is found through the car's CFG, not through
// its class.
constexpr const char* kCar = R"java(package java.game.parts;
public class TestCar {
    public TestCar(int id) { }
}
)java";

// A car (8) whose stock assembly holds the gearbox before the engine on its
// slots, a car (10) with the gearbox alone, and the parts' CFGs.
void writeCars(const std::filesystem::path& root) {
    // Both slots attach 0x6 and 0x5, and the stock list names the gearbox 0x6 before the engine
    // 0x5.
    writeText(root / "parts/cars/car.cfg",
              "slot 0 0 0 0 0 0 1\nattach 0x6 1\nattach 0x5 1\nslot 0 0 1 0 0 0 2\nattach 0x6 1\nattach 0x5 1\n"
              "stockpart 0x6\nstockpart 0x5\n");
    // Stock assembly holding only the gearbox, which gives the "has no engine part" failure for
    // car 10.
    writeText(root / "parts/cars/lame.cfg", "slot 0 0 0 0 0 0 1\nattach 0x6 1\nstockpart 0x6\n");
    // A single-slot CFG shared by both parts.
    writeText(root / "parts/cars/part.cfg", "slot 0 0 0 0 0 0 1\n");
    writeText(root / "parts/cars/TestCar.java", kCar);
}

// The folder is not cleared first; each test rewrites the same files. Resource 7 has properties
// but no script line, and no resource 9 is written, so those ids give the missing-script and
// missing-resource failures.
std::string gameFolder() {
    const auto root = std::filesystem::path(::testing::TempDir()) / "dyno-game";
    RpakDraft draft;
    draft.entries.push_back({0, 5, 8, 1, "engine", std::nullopt,
                             propertyPayload("script parts/engines/TestEngine.java\nnative part parts/cars/part.cfg\n")});
    draft.entries.push_back({0, 6, 8, 1, "gearbox", std::nullopt,
                             propertyPayload("script parts/engines/TestGearbox.java\nnative part parts/cars/part.cfg\n")});
    draft.entries.push_back({0, 8, 8, 1, "racer", std::nullopt,
                             propertyPayload("script parts/cars/TestCar.java\nnative car parts/cars/car.cfg\n")});
    draft.entries.push_back({0, 10, 8, 1, "lame", std::nullopt,
                             propertyPayload("script parts/cars/TestCar.java\nnative car parts/cars/lame.cfg\n")});
    draft.entries.push_back({0, 7, 8, 1, "bare", std::nullopt, propertyPayload("native part parts/engines/bare.cfg\n")});
    const auto pack = writeRpak(draft);
    std::filesystem::create_directories(root / "parts");
    std::ofstream(root / "parts.rpk", std::ios::binary).write(reinterpret_cast<const char*>(pack.data()), pack.size());
    writeText(root / "parts/engines/TestEngine.java", kEngine);
    writeText(root / "parts/engines/TestGearbox.java", kGearbox);
    writeText(root / "java/game/parts/DynoData.java", kDynoData);
    writeCars(root);
    return root.string();
}

// The number that follows `key` in the text (NaN when the key is missing).
double numberAfter(const std::string& text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return std::nan("");
    // The text is read from just past the key, with no check that a number is there.
    return std::strtod(text.c_str() + at + key.size(), nullptr);
}

// With size 70 the curve has 71 entries, index 0 through 70. At rpmStep 100, index 30 is the 3000
// rpm row and index 65 the 6500 rpm row. The last row is 7000, and no 7100 row exists.
TEST(CommandDyno, PrintsTheEnginesCurve) {
    const std::string root = gameFolder();
    const auto outcome = runCommand(runDyno, {"--game", root, "parts.rpk", "5", "--size", "70"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The same engine computed directly (fields the script leaves keep their defaults).
    vehicle::DynoInputs inputs;
    inputs.cylinders = 6;
    inputs.bore = 0.078125;  // sizes a float holds exactly
    inputs.stroke = 0.0703125;
    inputs.maxRPM = 7000;
    vehicle::DynoState state;
    const auto curve = vehicle::calcDyno(inputs, 70, state).value();
    // The header must match exactly, so key order and the engine's class name are fixed.
    const std::string head = R"({"part":"parts.rpk:5","class":"java.game.parts.TestEngine","rpmStep":100,"maximumRpm":7000,)";
    EXPECT_EQ(outcome.out.substr(0, head.size()), head);
    // The script's float fields may differ from these in the last bit, so
    // the figures agree closely, not exactly.
    EXPECT_NEAR(numberAfter(outcome.out, R"("maxTorque":)"), curve.maxTorque, curve.maxTorque * 1e-5);
    // torqueRpm is compared exactly, while torque figures get a relative tolerance of 1e-5.
    EXPECT_EQ(numberAfter(outcome.out, R"("torqueRpm":)"), curve.torqueRpm);
    EXPECT_NEAR(numberAfter(outcome.out, R"({"rpm":3000,"torque":)"), curve.torque[30], curve.torque[30] * 1e-5);
    EXPECT_NEAR(numberAfter(outcome.out, R"({"rpm":6500,"torque":)"), curve.torque[65], curve.torque[65] * 1e-5);
    EXPECT_EQ(curve.torque.size(), 71u);
    EXPECT_NE(outcome.out.find(R"({"rpm":7000,)"), std::string::npos);
    EXPECT_EQ(outcome.out.find(R"({"rpm":7100,)"), std::string::npos);
    // This engine's output carries no nitroCurve key.
    EXPECT_EQ(outcome.out.find("nitroCurve"), std::string::npos);
}

// The car's output is identical to the engine's, "part":"parts.rpk:5" header included, so the
// report names the engine part and not the car.
TEST(CommandDyno, ACarGivesTheCurveOfTheEngineInItsStockAssembly) {
    const std::string root = gameFolder();
    const auto engine = runCommand(runDyno, {"--game", root, "parts.rpk", "5", "--size", "70"});
    const auto car = runCommand(runDyno, {"--game", root, "parts.rpk", "8", "--size", "70"});
    ASSERT_EQ(engine.status, 0) << engine.err;
    ASSERT_EQ(car.status, 0) << car.err;
    // The gearbox comes first in the tree and is passed over; the engine's table is the car's.
    EXPECT_EQ(car.out, engine.out);
}

// Every case must exit with 1, print nothing on standard output, and print exactly its message
// plus a newline on standard error. A size of 0 passes argument parsing and is then refused by the
// calcDyno native.
TEST(CommandDyno, FailuresExitWithTheMessageLastOnStandardError) {
    const std::string root = gameFolder();
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"--game", root, "parts.rpk", "6"}, "parts.rpk:6 (java.game.parts.TestGearbox) has no dynodata: not an engine block"},
        {{"--game", root, "parts.rpk", "7"}, "Resource parts.rpk:7 has no script"},
        {{"--game", root, "parts.rpk", "9"}, "Resource missing: parts.rpk:9"},
        {{"--game", root, "parts.rpk", "10"}, "parts.rpk:10 (lame) has no engine part"},
        {{"--game", root, "parts.rpk", "5", "--size", "0"}, "DynoData.calcDyno: invalid table size"},
        {{"--game", root + "/none", "parts.rpk", "5"}, "Not a folder: " + root + "/none"},
    };
    for (const auto& c : cases) {
        const auto outcome = runCommand(runDyno, c.words);
        EXPECT_EQ(outcome.status, 1) << c.message;
        EXPECT_EQ(outcome.out, "") << c.message;
        EXPECT_EQ(outcome.err, c.message + "\n");
    }
    // One positional, or an id that neither base parses, is a usage error with exit status 2.
    EXPECT_EQ(runCommand(runDyno, {"--game", root, "parts.rpk"}).status, 2);
    EXPECT_EQ(runCommand(runDyno, {"--game", root, "parts.rpk", "x5"}).status, 2);
}

}  // namespace
}  // namespace velk::tool
