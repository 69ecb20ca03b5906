/*
 * Drives the data exports the way the shell does, checking each status and reading the answer from
 * the shared result buffer after every call. The first test takes a game file source from a
 * catalogue through a pending lookup, a provided pack, path resolution, a failed read and release.
 * The second queues file system writes and deletes and drains them as binary change records. The
 * third parses saved-file headers. Handles come back as JSON number answers.
 */
#include "engine/abi/data_exports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/data/game_catalogue.h"
#include "engine/data/rpak_writer.h"

namespace {

// Copies the result buffer as text; the buffer holds only the latest export's answer, so each
// check must read it before the next export call replaces it.
std::string answer() {
    return std::string(reinterpret_cast<const char*>(velk_result_data()), velk_result_size());
}

// A handle answered as a JSON number.
std::int32_t handleOf(VelkStatus status) {
    // The status is checked first, so a failed call shows its message instead of failing only
    // inside std::stoi.
    EXPECT_EQ(status, VELK_OK) << answer();
    return std::stoi(answer());
}

std::int32_t sourceOf(const std::vector<velk::CatalogueRecord>& files) {
    const auto catalogue = velk::encodeCatalogue(files);
    return handleOf(velk_data_source_create(catalogue.data(), static_cast<std::uint32_t>(catalogue.size())));
}

// Hands a pack to the core the way the shell does: in a block from velk_alloc.
VelkStatus providePack(std::int32_t source, const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The block must come from velk_alloc because the core takes it over and frees it itself, even
    // when it refuses the pack, so the test never frees it.
    std::uint8_t* block = velk_alloc(static_cast<std::uint32_t>(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    return velk_data_source_provide_pack(source, path.data(), static_cast<std::uint32_t>(path.size()), block,
                                         static_cast<std::uint32_t>(bytes.size()));
}

TEST(DataExports, ALookupWaitsForItsPackAndAnswersOnceItIsProvided) {
    const std::int32_t source = sourceOf({{"cars/Car.rpk", 10}, {"cars/body.scx", 1}, {"cars/gone.rpk", 1}});
    ASSERT_GT(source, 0);
    const std::string pack = "cars.car";
    // The dotted pack name cars.car becomes the lowered path cars/car.rpk; that pack is not loaded
    // yet, so the lookup answers pending with the paths to read.
    ASSERT_EQ(velk_data_source_model(source, pack.data(), pack.size(), 1), VELK_PENDING);
    EXPECT_EQ(answer(), "[\"cars/car.rpk\"]");

    velk::RpakDraft draft;
    draft.entries = {{0, 1, 14, 0, "body", std::nullopt, velk::propertyPayload("sourcefile cars/body.scx")}};
    // Once the pack is provided, the same lookup succeeds: resource 1 answers the mesh path named
    // in its property payload, and resource 2 fails with its id in hex.
    ASSERT_EQ(providePack(source, "cars/car.rpk", velk::writeRpak(draft)), VELK_OK);
    ASSERT_EQ(velk_data_source_model(source, pack.data(), pack.size(), 1), VELK_OK);
    EXPECT_EQ(answer(), "{\"path\":\"cars/body.scx\",\"textures\":[]}");
    ASSERT_EQ(velk_data_source_resource(source, pack.data(), pack.size(), 1), VELK_OK);
    EXPECT_TRUE(answer().starts_with("{\"packPath\":\"cars.car\",\"entry\":{\"superId\":0,\"typeId\":1,")) << answer();
    ASSERT_EQ(velk_data_source_model(source, pack.data(), pack.size(), 2), VELK_FAILED);
    EXPECT_EQ(answer(), "Resource 0x2 missing in cars.car");

    // Backslashes and upper case resolve to the same catalogue index 0 as cars/car.rpk.
    const std::string path = "CARS\\car.RPK";
    ASSERT_EQ(velk_data_source_resolve(source, path.data(), path.size()), VELK_OK);
    EXPECT_EQ(answer(), "0");
    ASSERT_EQ(velk_data_source_index_of(source, "cars/gone.rpk", 13), VELK_OK);
    EXPECT_EQ(answer(), "2");
    EXPECT_EQ(velk_data_source_index_of(source, "cars/none.rpk", 13), VELK_NONE);
    EXPECT_EQ(answer(), "");
    const std::string absent = "other";
    ASSERT_EQ(velk_data_source_pack(source, absent.data(), absent.size()), VELK_FAILED);
    EXPECT_EQ(answer(), "Asset missing: other.rpk");  // not in the catalogue: nothing to wait for
    const std::string gone = "cars/gone";  // listed, but the read fails: the failure stays
    ASSERT_EQ(velk_data_source_pack(source, gone.data(), gone.size()), VELK_PENDING);
    // After the shell reports the read as failed, each later lookup of that pack fails with the
    // shell's message instead of waiting again.
    ASSERT_EQ(velk_data_source_fail_pack(source, "cars/gone.rpk", 13, "Path outside game root", 22), VELK_OK);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(velk_data_source_pack(source, gone.data(), gone.size()), VELK_FAILED);
        EXPECT_EQ(answer(), "Path outside game root");
    }

    // After release, lookups and provided packs on the handle both answer that the source is
    // released.
    ASSERT_EQ(velk_data_source_release(source), VELK_OK);
    ASSERT_EQ(velk_data_source_pack(source, pack.data(), pack.size()), VELK_FAILED);
    EXPECT_EQ(answer(), "Game file source released");
    // A pack handed to a released source is refused, and its block freed by the core all the same.
    EXPECT_EQ(providePack(source, "cars/car.rpk", velk::writeRpak(draft)), VELK_FAILED);
    EXPECT_EQ(answer(), "Game file source released");
}

TEST(DataExports, FileSystemChangesQueueInOrderForTheStore) {
    const std::int32_t fs = handleOf(velk_vfs_create());
    const std::uint8_t bytes[] = {7, 8};
    // Paths are lowered on the way in, so deleting save/a removes the write to Save/A and answers
    // true; a second delete finds nothing and answers false.
    ASSERT_EQ(velk_vfs_write(fs, "Save/A", 6, bytes, 2), VELK_OK);
    ASSERT_EQ(velk_vfs_delete(fs, "save/a", 6), VELK_OK);
    EXPECT_EQ(answer(), "true");
    ASSERT_EQ(velk_vfs_delete(fs, "save/a", 6), VELK_OK);
    EXPECT_EQ(answer(), "false");
    ASSERT_EQ(velk_vfs_write(fs, "../x", 4, bytes, 2), VELK_FAILED);
    EXPECT_EQ(answer(), "Invalid relative asset path");

    // Changes come out one per call in the order made: a leading byte of 1 for the write and 0 for
    // the delete, the path length as a little-endian u32, the lowered path and, for the write, its
    // bytes.
    ASSERT_EQ(velk_vfs_next_change(fs), VELK_OK);
    EXPECT_EQ(answer(), std::string("\x01\x06\0\0\0save/a\x07\x08", 13));
    ASSERT_EQ(velk_vfs_next_change(fs), VELK_OK);
    EXPECT_EQ(answer(), std::string("\0\x06\0\0\0save/a", 11));
    EXPECT_EQ(velk_vfs_next_change(fs), VELK_NONE);

    // Stored entries fill the overlay without being queued again.
    ASSERT_EQ(velk_vfs_load_entry(fs, "save/b", 6, bytes, 2, 0), VELK_OK);
    EXPECT_EQ(velk_vfs_next_change(fs), VELK_NONE);
    ASSERT_EQ(velk_vfs_read(fs, "SAVE/B", 6), VELK_OK);
    EXPECT_EQ(answer(), std::string("\x07\x08", 2));
    EXPECT_EQ(velk_vfs_read(fs, "save/a", 6), VELK_NONE);
    ASSERT_EQ(velk_vfs_overlay_entries(fs), VELK_OK);
    // The overlay lists each path with whether it holds a file, so the deleted save/a stays listed
    // as false.
    EXPECT_EQ(answer(), "[[\"save/a\",false],[\"save/b\",true]]");
    ASSERT_EQ(velk_vfs_release(fs), VELK_OK);
    EXPECT_EQ(velk_vfs_load_entry(fs, "save/c", 6, bytes, 2, 0), VELK_FAILED);
    EXPECT_EQ(answer(), "Virtual file system released");
}

TEST(DataExports, SavedFilesReportTheirVehicleHeader) {
    const std::uint8_t notSdat[] = {'X'};
    ASSERT_EQ(velk_data_parse_sdat(notSdat, 1), VELK_FAILED);
    EXPECT_EQ(answer(), "Not SDAT");
    const std::uint8_t empty[] = {'S', 'D', 'A', 'T', 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0};
    ASSERT_EQ(velk_data_parse_sdat(empty, sizeof empty), VELK_OK);
    EXPECT_EQ(answer(),
              "{\"type\":2,\"flags\":0,\"payloadSize\":0,\"remountPacks\":[],\"unsaved\":[],\"roundTrip\":true,"
              "\"vehicle\":null}");
}

}  // namespace
