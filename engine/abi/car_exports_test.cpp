/*
 * Drives the car exports against an in-memory game folder the way the shell would. A fixture
 * builds a pack and three CFG texts, registers only their paths and sizes as a game file source,
 * and answers each VELK_PENDING by handing over the files named in the waiting list. The tests
 * check the order in which files are asked for, the JSON of the assembled tree, that files already
 * provided are not asked for again, and how CFG errors, missing resources, failed reads and a
 * released source come back as messages.
 */
#include "engine/abi/car_exports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/abi/data_exports.h"
#include "engine/data/game_catalogue.h"
#include "engine/data/rpak_writer.h"

namespace {

// Reads the core's current answer as text; each test reads it right after the call whose answer it
// checks.
std::string answer() { return std::string(reinterpret_cast<const char*>(velk_result_data()), velk_result_size()); }

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Copies bytes into a block from velk_alloc, as the shell hands them over.
std::uint8_t* block(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t* out = velk_alloc(static_cast<std::uint32_t>(bytes.size()));
    std::memcpy(out, bytes.data(), bytes.size());
    return out;
}

// A game folder in memory: a pack with a car (1) holding a wheel (2) on its slot 10.
class CarExports : public ::testing::Test {
protected:
    void SetUp() override {
        velk::RpakDraft draft;
        draft.entries = {
            {0, 1, 8, 1, "car", std::nullopt, velk::propertyPayload("native car cars/car.cfg\r\n")},
            {0, 2, 8, 1, "wheel", std::nullopt, velk::propertyPayload("native part cars/wheel.cfg\r\n")},
            {0, 3, 8, 1, "broken", std::nullopt, velk::propertyPayload("native car cars/broken.cfg\r\n")},
        };
        files_["cars/car.rpk"] = velk::writeRpak(draft);
        files_["cars/car.cfg"] = bytesOf("slot 0.5 0.25 1 0 0 0 10\nattach 0x2 1\nstockpart 0x2\n");
        files_["cars/wheel.cfg"] = bytesOf("slot 0 0 0 0 0 0 1\n");
        files_["cars/broken.cfg"] = bytesOf("attach 0x2 1\n");
        std::vector<velk::CatalogueRecord> records;
        // Only paths and sizes go into the catalogue; the contents reach the core later, through
        // the provide calls.
        for (const auto& [path, bytes] : files_) records.push_back({path, bytes.size()});
        const auto catalogue = velk::encodeCatalogue(records);
        EXPECT_EQ(velk_data_source_create(catalogue.data(), static_cast<std::uint32_t>(catalogue.size())), VELK_OK);
        // The new source's handle comes back as the answer's number text.
        source_ = std::stoi(answer());
    }
    void TearDown() override { velk_data_source_release(source_); }

    // Asks until the call answers something else than the files it waits
    // for, handing each over as the shell does; records what it was asked for.
    VelkStatus complete(const std::function<VelkStatus()>& ask) {
        // At most 16 rounds: a call that keeps waiting, as when a file is never provided, ends
        // here with VELK_PENDING instead of looping forever.
        for (int round = 0; round < 16; ++round) {
            const VelkStatus status = ask();
            if (status != VELK_PENDING) return status;
            const std::string waited = answer();
            asked_.push_back(waited);
            for (const auto& [path, bytes] : files_) {
                // The waiting answer is a JSON array of quoted paths; matching the quoted path
                // keeps one path from matching inside a longer one.
                if (waited.find('"' + path + '"') == std::string::npos) continue;
                // Packs go to the data source and every other file to the car export; both take
                // over the copied block.
                const VelkStatus provided =
                    path.ends_with(".rpk")
                        ? velk_data_source_provide_pack(source_, path.data(), path.size(), block(bytes), bytes.size())
                        : velk_car_provide_file(source_, path.data(), path.size(), block(bytes), bytes.size());
                EXPECT_EQ(provided, VELK_OK) << answer();
            }
        }
        return VELK_PENDING;
    }
    VelkStatus assemble(std::uint32_t id) {
        const std::string pack = "cars/car.rpk";
        return complete([&] { return velk_car_assemble(source_, pack.data(), pack.size(), id); });
    }

    std::map<std::string, std::vector<std::uint8_t>> files_;
    std::vector<std::string> asked_;
    std::int32_t source_ = 0;
};

TEST_F(CarExports, AssemblyWaitsForThePackThenEachCfgAndAnswersTheTree) {
    ASSERT_EQ(assemble(1), VELK_OK) << answer();
    // Each round reveals one more file: the pack's entry for resource 1 names car.cfg, and
    // car.cfg's attach line leads to resource 2, whose entry names wheel.cfg.
    EXPECT_EQ(asked_, (std::vector<std::string>{R"(["cars/car.rpk"])", R"(["cars/car.cfg"])", R"(["cars/wheel.cfg"])"}));
    const std::string tree = answer();
    EXPECT_TRUE(tree.starts_with(R"({"partCount":2,"root":{"part":1,"alias":"car","pack":"cars/car.rpk","id":1,)"
                                 R"("cfg":"cars/car.cfg","condition":1,"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],)"))
        << tree;
    // The wheel hangs on slot 10, placed at the slot's offset.
    EXPECT_NE(tree.find(R"("alias":"wheel","pack":"cars/car.rpk","id":2,"cfg":"cars/wheel.cfg","condition":1,)"
                        R"("parentSlot":10,"ownSlot":1,"matrix":[1,0,0,0.5,0,1,0,0.25,0,0,1,1,0,0,0,1])"),
              std::string::npos)
        << tree;
    EXPECT_TRUE(tree.ends_with(R"("warnings":[]})")) << tree;

    // Asking again reads nothing more.
    asked_.clear();
    ASSERT_EQ(assemble(1), VELK_OK) << answer();
    EXPECT_TRUE(asked_.empty());
}

TEST_F(CarExports, FailuresAnswerTheirMessage) {
    EXPECT_EQ(assemble(3), VELK_FAILED);
    EXPECT_EQ(answer(), "cars/broken.cfg: CFG line 1: attach before slot");
    EXPECT_EQ(assemble(9), VELK_FAILED);
    EXPECT_EQ(answer(), "Resource 0x9 missing in cars/car.rpk");

    // A file the shell could not read fails the assembly with its message.
    const std::string pack = "cars/car.rpk";
    files_.erase("cars/wheel.cfg");
    // Without wheel.cfg the loop provides the pack and car.cfg, then runs out of rounds still
    // waiting.
    ASSERT_EQ(complete([&] { return velk_car_assemble(source_, pack.data(), pack.size(), 1); }), VELK_PENDING);
    const std::string wheel = "cars/wheel.cfg", why = "Read failed: cars/wheel.cfg";
    ASSERT_EQ(velk_car_fail_file(source_, wheel.data(), wheel.size(), why.data(), why.size()), VELK_OK);
    EXPECT_EQ(velk_car_assemble(source_, pack.data(), pack.size(), 1), VELK_FAILED);
    EXPECT_EQ(answer(), why);

    velk_data_source_release(source_);
    // After release every car call fails with the released-source message; provide_file still
    // takes over the block it is given.
    EXPECT_EQ(velk_car_assemble(source_, pack.data(), pack.size(), 1), VELK_FAILED);
    EXPECT_EQ(answer(), "Game file source released");
    std::vector<std::uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(velk_car_provide_file(source_, wheel.data(), wheel.size(), block(bytes), bytes.size()), VELK_FAILED);
    EXPECT_EQ(velk_car_dyno(source_, pack.data(), pack.size(), 1), VELK_FAILED);
}

}  // namespace
