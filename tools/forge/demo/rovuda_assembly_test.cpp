// The Rovuda as the engine assembles it from the forged files: every part
// in its place, each world matrix checked against the placement worked out
// by hand from the car's dimensions.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/data/game_path.h"
#include "engine/vehicle/part_assembler.h"
#include "tools/forge/demo/rovuda.h"

namespace velk::forge {
namespace {

using vehicle::Matrix4;

// The three orientations the expected matrices need: none, a half turn about Y for the right-hand
// corner frames, and the steering wheel's tilt.
enum class Turn { None, HalfAboutY, SteeringTilt };

// Translation and one of the rotations the car uses, written out.
Matrix4 placement(double x, double y, double z, Turn turn) {
    // Row-major, with the translation in the last column; each turn overwrites only the upper-left
    // rotation block.
    Matrix4 m{{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}, {0, 0, 0, 1}}};
    // A half turn about Y has cos π = -1 on the x and z diagonal and zero sine terms, so the x and
    // z axes flip and y stays.
    if (turn == Turn::HalfAboutY) {
        m[0][0] = -1;
        m[2][2] = -1;
    } else if (turn == Turn::SteeringTilt) {
        // A rotation of 0.4 rad about x, the same 0.4 the chassis CFG's steering line carries.
        const double c = std::cos(0.4), s = std::sin(0.4);
        m[1][1] = c;
        m[1][2] = -s;
        m[2][1] = s;
        m[2][2] = c;
    }
    return m;
}

class RovudaAssembly : public ::testing::Test {
protected:
    // Runs once for the whole suite; every test reads the same static store, assembler and
    // assembly.
    static void SetUpTestSuite() {
        std::vector<CatalogueRecord> records;
        for (ForgedFile& file : demoGameFiles()) {
            // The size is recorded before the bytes are moved into files_; swapping the two lines
            // would record an empty size.
            records.push_back({file.path, file.bytes.size()});
            files_[file.path] = std::move(file.bytes);
        }
        // The assembler keeps references to the store and the part files, so all three live in
        // statics for the suite's lifetime.
        store_ = std::make_unique<ResourceStore>(GameCatalogue(std::move(records)));
        partFiles_ = std::make_unique<vehicle::PartFiles>(store_->catalogue());
        assembler_ = std::make_unique<vehicle::PartAssembler>(*store_, *partFiles_);
        // Serves part files from the forged bytes in memory, returning a copy, and fails with the
        // path for any file that was not forged.
        const vehicle::PartFileReader read = [](const std::string& path) -> Result<std::vector<std::uint8_t>> {
            const auto found = files_.find(path);
            if (found == files_.end()) return fail("Asset missing: " + path);
            return found->second;
        };
        // The stock car, resource kRovudaCar of the Rovuda pack, is assembled inside
        // completePartLookup with the in-memory reader; any failure aborts setup with its message.
        auto assembly = vehicle::completePartLookup<vehicle::StockAssembly>(
            *store_, *partFiles_, read, [] { return assembler_->stock(kRovudaPack, kRovudaCar); });
        ASSERT_TRUE(assembly.has_value()) << assembly.error().message();
        assembly_ = std::move(*assembly);
    }

    // The part reached from the root through these parent slots.
    static const vehicle::VehiclePart* at(std::initializer_list<std::uint32_t> slots) {
        // Walks the children maps from the root; an empty list yields the root, and the first
        // missing slot yields nullptr. For example, {10, 15} goes from the chassis to the shell,
        // then to the rear bumper.
        const vehicle::VehiclePart* part = assembly_.root;
        for (std::uint32_t slot : slots) {
            const auto child = part->children.find(slot);
            if (child == part->children.end()) return nullptr;
            part = child->second;
        }
        return part;
    }

    static inline std::map<std::string, std::vector<std::uint8_t>> files_;
    static inline std::unique_ptr<ResourceStore> store_;
    static inline std::unique_ptr<vehicle::PartFiles> partFiles_;
    static inline std::unique_ptr<vehicle::PartAssembler> assembler_;
    static inline vehicle::StockAssembly assembly_;
};

TEST_F(RovudaAssembly, EveryStockPartIsInstalledWithoutWarnings) {
    // The streamed message is evaluated only on failure, so front() is reached only when warnings
    // is not empty.
    EXPECT_TRUE(assembly_.warnings.empty()) << assembly_.warnings.front();
    // Chassis, shell, six panels, engine, gearbox, fuel tank and steering wheel make 12; four
    // suspensions, each with a wheel, a tyre and a brake, make 16; four springs and four shocks
    // make 8; 36 in all.
    EXPECT_EQ(assembly_.world->parts().size(), 36u);
    EXPECT_EQ(assembly_.root->definition->alias, "Rovuda");
    // The expected pack key is the lowercase form of kRovudaPack.
    EXPECT_EQ(assembly_.root->definition->key.pack, "cars/racers/rovuda.rpk");
    // Every mount of the chassis and of the shell carries its part.
    for (std::uint32_t slot : {10, 20, 21, 30, 201, 202, 203, 204, 221, 222, 223, 224, 231, 232, 233, 234}) {
        EXPECT_TRUE(assembly_.root->children.contains(slot)) << slot;
    }
    for (std::uint32_t slot : {11, 12, 13, 14, 15, 16}) EXPECT_NE(at({10, slot}), nullptr) << slot;
}

TEST_F(RovudaAssembly, EachPartSitsWhereTheCarsDimensionsPutIt) {
    struct Expected {
        // The slot chain passed to at(), the expected definition id and the expected world matrix.
        std::initializer_list<std::uint32_t> path;
        std::uint32_t resource;
        Matrix4 world;
    };
    // Wheel centres at x ±0.76, y 0.31, z -1.32 (front) and 1.28 (rear); the
    // right side's wheel frames are turned half a turn. Suspensions mount
    // 0.14 above the centre, 0.055 inboard at the front and 0.075 outboard
    // at the rear; their hubs bring the wheels back to the centres.
    const Expected expected[] = {
        {{}, kRovudaCar, placement(0, 0, 0, Turn::None)},
        {{10}, kRovudaShell, placement(0, 0, 0, Turn::None)},
        {{10, 11}, kRovudaHood, placement(0, 0.86, -0.78, Turn::None)},
        {{10, 12}, kRovudaDoorLeft, placement(-0.9, 0.3, -0.62, Turn::None)},
        {{10, 13}, kRovudaDoorRight, placement(0.9, 0.3, -0.62, Turn::None)},
        {{10, 14}, kRovudaBumperFront, placement(0, 0.32, -2.0, Turn::None)},
        {{10, 15}, kRovudaBumperRear, placement(0, 0.34, 2.0, Turn::None)},
        {{10, 16}, kRovudaRoof, placement(0, 1.38, 0.2, Turn::None)},
        {{20}, kRovudaEngine, placement(0, 0.45, -1.35, Turn::None)},
        {{20, 2}, kRovudaGearbox, placement(0, 0.40, -1.11, Turn::None)},
        {{21}, kRovudaFuelTank, placement(0, 0.3, 1.45, Turn::None)},
        {{30}, kRovudaSteeringWheel, placement(-0.38, 0.98, -0.42, Turn::SteeringTilt)},
        {{201}, kRovudaSuspensionFront, placement(-0.705, 0.45, -1.32, Turn::None)},
        {{202}, kRovudaSuspensionFront, placement(0.705, 0.45, -1.32, Turn::HalfAboutY)},
        {{203}, kRovudaSuspensionRear, placement(-0.835, 0.45, 1.28, Turn::None)},
        {{204}, kRovudaSuspensionRear, placement(0.835, 0.45, 1.28, Turn::HalfAboutY)},
        {{201, 2}, kRovudaWheel, placement(-0.76, 0.31, -1.32, Turn::None)},
        {{202, 2}, kRovudaWheel, placement(0.76, 0.31, -1.32, Turn::HalfAboutY)},
        {{203, 2}, kRovudaWheel, placement(-0.76, 0.31, 1.28, Turn::None)},
        {{204, 2}, kRovudaWheel, placement(0.76, 0.31, 1.28, Turn::HalfAboutY)},
        {{201, 2, 2}, kRovudaTyre, placement(-0.76, 0.31, -1.32, Turn::None)},
        {{204, 2, 2}, kRovudaTyre, placement(0.76, 0.31, 1.28, Turn::HalfAboutY)},
        {{201, 3}, kRovudaBrake, placement(-0.7, 0.31, -1.32, Turn::None)},
        {{204, 3}, kRovudaBrake, placement(0.7, 0.31, 1.28, Turn::HalfAboutY)},
        {{221}, kRovudaSpring, placement(-0.705, 0.75, -1.32, Turn::None)},
        {{224}, kRovudaSpring, placement(0.835, 0.75, 1.28, Turn::HalfAboutY)},
        {{231}, kRovudaShock, placement(-0.705, 0.75, -1.23, Turn::None)},
        {{232}, kRovudaShock, placement(0.705, 0.75, -1.41, Turn::HalfAboutY)},
    };
    // Worked case: the front-left suspension sits at x -0.76 + 0.055 = -0.705 and y 0.31 + 0.14 =
    // 0.45, and its hub slot (-0.055, -0.14) brings the wheel back to (-0.76, 0.31). On the right,
    // the half turn flips the hub's x, so 0.705 + 0.055 = 0.76. It also flips the shock's 0.09 z
    // offset: -1.32 - 0.09 = -1.41.
    for (const Expected& e : expected) {
        std::string where;
        // Builds a label such as "/201/2/2" for the failure messages.
        for (std::uint32_t slot : e.path) where += std::format("/{}", slot);
        const vehicle::VehiclePart* part = at(e.path);
        ASSERT_NE(part, nullptr) << where;
        EXPECT_EQ(part->definition->key.id, e.resource) << where;
        const Matrix4 world = part->worldMatrix();
        for (int r = 0; r < 4; ++r) {
            // All 16 entries are compared with a tolerance because cos, sin and the decimal
            // offsets are not exact in binary.
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(world[r][c], e.world[r][c], 1e-6) << where << " [" << r << "][" << c << "]";
        }
    }
}

TEST_F(RovudaAssembly, PartsCarryTheirModelsAndTheRearBumperItsLamps) {
    for (const auto& [id, part] : assembly_.world->parts()) {
        // Every installed part must have a model whose mesh path is among the forged files.
        ASSERT_TRUE(part->definition->model.has_value()) << part->definition->alias;
        EXPECT_TRUE(files_.contains(part->definition->model->mesh)) << part->definition->model->mesh;
        EXPECT_TRUE(part->definition->warnings.empty()) << part->definition->alias;
    }
    const vehicle::PartDefinition& bumper = *at({10, 15})->definition;
    // The bumper CFG has three extra render lines: two brake lamps with flags 1 and a reverse lamp
    // with flags 2. lights[1] is the second brake lamp, at (0.7, 0.12, 0.12).
    ASSERT_EQ(bumper.lights.size(), 3u);
    EXPECT_EQ(bumper.lights[0].flags, 1u);
    EXPECT_EQ(bumper.lights[2].flags, 2u);
    EXPECT_EQ(bumper.lights[1].pose->position, (vehicle::Vec3{0.7, 0.12, 0.12}));
}

TEST_F(RovudaAssembly, TheDisplayStandsCfgTravelsInline) {
    // The stand is read straight from the pack, and its entry data is parsed as CFG text.
    const auto stand = store_->resource(kRovudaPack, kRovudaDisplayStand);
    ASSERT_TRUE(stand.has_value()) << stand.error().message();
    const auto config = vehicle::parseIcfgPayload(stand->entry->data);
    ASSERT_TRUE(config.has_value()) << config.error().message();
    // 0x23 comes from the stand CFG's mesh and render lines, and its single bounds line is kept as
    // an unknown line.
    EXPECT_EQ(config->mainModel(), std::optional<std::uint32_t>(0x23));
    EXPECT_EQ(config->unknownLines("bounds").size(), 1u);
}

}  // namespace
}  // namespace velk::forge
