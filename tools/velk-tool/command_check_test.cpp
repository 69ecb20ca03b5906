// velk-tool check on a small installation written by the test: one good and
// one damaged file of every format the check reads. Every damaged file is
// reported under its format with its path and the message its reader gives
// for those bytes, every good one counts as passed, files no reader reads
// are counted apart, and the exit status is 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/data/json_writer.h"
#include "engine/data/rpak_reader.h"
#include "engine/data/rpak_writer.h"
#include "engine/data/sdat.h"
#include "engine/formats/dds_decoder.h"
#include "engine/formats/ptx_reader.h"
#include "engine/formats/scx_reader.h"
#include "engine/formats/scx_writer.h"
#include "engine/formats/tga_decoder.h"
#include "engine/script/java/java_parser.h"
#include "engine/script/tufa/tufa_decompiler.h"
#include "engine/script/tufa/tufa_reader.h"
#include "engine/script/tufa/tufa_writer.h"
#include "engine/vehicle/part_config.h"
#include "tools/forge/writers/image.h"
#include "tools/velk-tool/command_test_support.h"

namespace velk::tool {

// Declared here as in the cfg test; runCommand reports the status and both output streams.
int runCheck(Arguments arguments);

namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

ByteVector textBytes(std::string_view text) { return ByteVector(text.begin(), text.end()); }

// count must not exceed bytes.size(), or the end iterator runs past the vector.
ByteVector firstBytes(const ByteVector& bytes, std::size_t count) {
    return ByteVector(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// The message a reader gives for bytes it cannot read.
template <typename Read>
std::string messageOf(Read read, const ByteVector& bytes) {
    const auto result = read(Bytes(bytes));
    return result ? std::string("(the reader accepted the bytes)") : result.error().message();
}

forge::Image checkerImage() {
    // An 8 by 8 checkerboard in the first channel: (x + y) odd gives 255, so (1,0) is 255 and
    // (1,1) is 0.
    forge::Image image(8, 8);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) image.at(x, y)[0] = (x + y) % 2 ? 255 : 0;
    }
    return image;
}

ByteVector groundMesh() {
    ScxDraftGroup ground{.name = "ground", .textureIndex = 0};
    // One upward-facing triangle 100 units across. The map pack names this mesh by the path the
    // fixture stores it under, maps/yard/ground.scx, so the map's load reads it from the
    // installation.
    ground.vertices = {{{-50, 0, -50}, {0, 1, 0}, {0, 0}}, {{50, 0, -50}, {0, 1, 0}, {1, 0}},
                       {{-50, 0, 50}, {0, 1, 0}, {0, 1}}};
    ground.indices = {0, 2, 1};
    return writeScxV3(std::span(&ground, 1));
}

ByteVector textPack(std::string_view alias, std::string_view text) {
    // A pack with a single entry whose payload is the given property text.
    const RpakDraft draft{.entries = {RpakDraftEntry{.typeId = 0x10, .type = 5, .compatibility = 1.0f,
                                                     .alias = std::string(alias), .payload = propertyPayload(text)}}};
    return writeRpak(draft);
}

ByteVector mapPack() {
    // The second entry's "mesh 0x10" matches the typeId of the first, whose sourcefile line names
    // the ground mesh; loading the map therefore reaches the scx file too.
    const RpakDraft draft{.entries = {
        RpakDraftEntry{.typeId = 0x10, .type = 5, .compatibility = 1.0f, .alias = "m",
                       .payload = propertyPayload("sourcefile maps/yard/ground.scx")},
        RpakDraftEntry{.typeId = 0x100, .type = 14, .compatibility = 1.0f, .alias = "yard",
                       .payload = propertyPayload("mesh 0x10")},
    }};
    return writeRpak(draft);
}

ByteVector compiledClass(std::string_view name) { return tufa::TufaClassWriter(name, "").write(); }

ByteVector savedControls() {
    SdatContainer container;
    // Eight payload bytes are encoded into a saved-data container; cutting five from its end makes
    // the damaged copy.
    container.payload = {1, 0, 0, 0, 2, 0, 0, 0};
    return MUST(encodeSdat(container));
}

// One format of the fixture: a good file, a damaged one, and the message the
// format's reader gives for the damaged bytes.
struct FormatCase {
    std::string format;
    std::string goodPath;
    ByteVector good;
    std::string badPath;
    ByteVector bad;
    std::string message;
};

// The cases follow the order of the check's format table, rpk through sdat; the JSON expected
// below is built in this order and would differ if either list changed.
std::vector<FormatCase> formatCases() {
    const ByteVector pack = textPack("parts", "mesh 0x5");
    const ByteVector map = mapPack();
    const ByteVector mesh = groundMesh();
    const ByteVector ptx = forge::encodePtx(checkerImage(), 2, true);
    const ByteVector dds = forge::encodeDds(checkerImage(), forge::DdsFormat::Dxt1);
    const ByteVector tga = forge::encodeTgaRle(checkerImage());
    const ByteVector classes = compiledClass("game.Plain");
    const ByteVector saved = savedControls();

    // A map pack that does not read stops the map's load with the pack reader's message.
    const ByteVector badMap = firstBytes(map, map.size() / 2);
    const ByteVector badMesh = firstBytes(mesh, mesh.size() - 7);
    const ByteVector badPtx = firstBytes(ptx, ptx.size() / 2);
    ByteVector badDds = dds;
    // Overwriting the first byte spoils the DDS magic ("DDS ") while the rest of the file is left
    // whole.
    badDds[0] = 'X';
    const ByteVector badTga = firstBytes(tga, tga.size() - 10);
    const ByteVector badClass = firstBytes(classes, classes.size() - 3);
    ByteVector badSaved = saved;
    badSaved.resize(badSaved.size() - 5);

    return {
        {"rpk", "cars/parts.rpk", pack, "cars/Broken.RPK", firstBytes(pack, 20),
         messageOf(parseRpak, firstBytes(pack, 20))},
        {"map", "maps/Yard.rpk", map, "maps/broken.rpk", badMap, messageOf(parseRpak, badMap)},
        {"scx", "maps/yard/ground.scx", mesh, "cars/broken.scx", badMesh,
         messageOf([](Bytes bytes) { return parseScx(bytes, ScxGeometry::Checked); }, badMesh)},
        {"ptx", "textures/sky.ptx", ptx, "textures/broken.ptx", badPtx, messageOf(parsePtx, badPtx)},
        {"dds", "textures/road.dds", dds, "textures/broken.DDS", badDds, messageOf(decodeDdsRgba, badDds)},
        {"tga", "textures/logo.tga", tga, "textures/broken.tga", badTga, messageOf(decodeTga, badTga)},
        {"cfg", "cars/door.cfg", textBytes("render 0x10r 0 0.5 -1\r\nflags 4\r\n"), "cars/broken.cfg",
         textBytes("attach 0x10 3\n"), messageOf(vehicle::parseCfgBytes, textBytes("attach 0x10 3\n"))},
        {"class", "system/Plain.class", classes, "system/Broken.class", badClass,
         messageOf(tufa::readTufaFile, badClass)},
        {"java", "game/Menu.java", textBytes("package game;\npublic class Menu { int x; }\n"), "game/Broken.java",
         textBytes("public class Broken {\n"),
         messageOf([](Bytes bytes) { return java::parseJava({reinterpret_cast<const char*>(bytes.data()), bytes.size()}); },
                   textBytes("public class Broken {\n"))},
        {"sdat", "save/controls/default.ctl", saved, "save/cars/Broken", badSaved, messageOf(parseSdat, badSaved)},
    };
}

fs::path writeInstallation(const std::vector<FormatCase>& cases) {
    const fs::path root = fs::path(::testing::TempDir()) / "check-installation";
    // Cleared first so files left by an earlier run or another test do not change the counts.
    fs::remove_all(root);
    for (const FormatCase& format : cases) {
        writeBytes(root / format.goodPath, format.good);
        writeBytes(root / format.badPath, format.bad);
    }
    // Read by no reader: a sound, and a file below save/ the game reads as plain bytes.
    writeText(root / "sounds/horn.wav", "RIFF....WAVE");
    // This file lies below save/ but does not begin as saved data, so it is counted as unread, not
    // failed.
    writeText(root / "save/notes.txt", "not saved data");
    return root;
}

TEST(CommandCheck, NamesEveryDamagedFileWithItsReadersMessage) {
    const std::vector<FormatCase> cases = formatCases();
    for (const FormatCase& format : cases) {
        // Guards the fixture: a damaged file its reader accepts would make every later expectation
        // meaningless.
        ASSERT_NE(format.message, "(the reader accepted the bytes)") << format.badPath;
    }
    const fs::path root = writeInstallation(cases);

    const CommandOutcome text = runCommand(runCheck, {"--game", root.string()});
    EXPECT_EQ(text.status, 1) << text.err;
    for (const FormatCase& format : cases) {
        // Each format line is followed by its one failure, indented two spaces, as path, colon and
        // the reader's message.
        EXPECT_NE(text.out.find(format.format + ": 1 passed, 1 failed\n  " + format.badPath + ": " + format.message + "\n"),
                  std::string::npos)
            << format.format << " in\n" << text.out;
    }
    // Ten formats with one damaged file each give 10 failures; the wav and notes.txt files are the
    // 2 unread.
    EXPECT_NE(text.out.find("10 files failed (2 files of other formats not read)"), std::string::npos) << text.out;

    const CommandOutcome json = runCommand(runCheck, {"--game", root.string(), "--json"});
    EXPECT_EQ(json.status, 1);
    std::string expected = R"({"formats":[)";
    for (const FormatCase& format : cases) {
        if (&format != &cases.front()) expected += ",";
        JsonWriter failure;
        // The failure object is written with JsonWriter so that the messages are escaped the way
        // the tool escapes them.
        failure.beginObject().key("path").value(format.badPath).key("message").value(format.message).endObject();
        expected += R"({"format":")" + format.format + R"(","passed":1,"failed":[)" + failure.take() + "]}";
    }
    // The JSON report ends with a newline, and nothing else is allowed around it since the whole
    // output is compared.
    expected += R"(],"failed":10,"unread":2})" "\n";
    EXPECT_EQ(json.out, expected);
}

TEST(CommandCheck, AnInstallationThatReadsPassesWithStatusZero) {
    std::vector<FormatCase> cases = formatCases();
    const fs::path root = writeInstallation(cases);
    // Only the damaged files go, so the good file of each format and the two unread files remain.
    for (const FormatCase& format : cases) fs::remove(root / format.badPath);

    const CommandOutcome outcome = runCommand(runCheck, {"--game", root.string()});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    for (const FormatCase& format : cases) {
        EXPECT_NE(outcome.out.find(format.format + ": 1 passed, 0 failed\n"), std::string::npos) << outcome.out;
    }
    EXPECT_NE(outcome.out.find("every file read (2 files of other formats not read)"), std::string::npos);
    // Not a terminal here: no progress line.
    EXPECT_EQ(outcome.err, "");
}

// A class file that reads but holds a method the decompiler cannot rebuild
// fails with the decompiler's account of that method.
TEST(CommandCheck, ACompiledClassFailsOnAMethodThatCannotBeRebuilt) {
    tufa::TufaClassWriter writer("game.Demo", "");
    tufa::TufaTree& tree = writer.newTree();
    writer.staticMethods.push_back({tufa::kPublicStatic, "run", "()V", writer.lastTree(), 8});
    tree.op(tufa::Op::Unused15, 0);
    const ByteVector bytes = writer.write();
    const auto classes = MUST(tufa::readTufaFile(bytes));
    ASSERT_EQ(classes.size(), 1u);
    const auto decompiled = MUST(tufa::decompileClass(classes[0]));
    ASSERT_FALSE(decompiled.diagnostics.empty());

    // A folder of its own, so the fixture installation's files do not enter this count.
    const fs::path root = fs::path(::testing::TempDir()) / "check-unrebuilt";
    fs::remove_all(root);
    writeBytes(root / "system/Demo.class", bytes);
    const CommandOutcome outcome = runCommand(runCheck, {"--game", root.string()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.out.find("class: 0 passed, 1 failed\n  system/Demo.class: " + decompiled.diagnostics.front() + "\n"),
              std::string::npos)
        << outcome.out;
}

TEST(CommandCheck, UsageAndMissingFolder) {
    EXPECT_EQ(runCommand(runCheck, {}).status, 2);
    EXPECT_EQ(runCommand(runCheck, {"--game"}).status, 2);
    // Each is a usage error with status 2: no arguments, --game with no folder, and an unknown
    // flag, which is rejected before "x" is looked at as a folder.
    EXPECT_EQ(runCommand(runCheck, {"--game", "x", "--verbose"}).status, 2);
    const std::string missing = (fs::path(::testing::TempDir()) / "no-such-installation").string();
    const CommandOutcome outcome = runCommand(runCheck, {"--game", missing});
    // A folder that does not exist is a failure, status 1, not a usage error, and nothing is
    // checked.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "Not a folder: " + missing + "\n");
}

}  // namespace
}  // namespace velk::tool
