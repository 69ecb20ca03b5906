/*
 * Checks that vehicleAudioSetup turns the engine and exhaust sound tables into voices and drops
 * any item whose resource or file cannot be found. Each kept voice takes its sample path and
 * panner distances from its resource in the pack. The test builds a game catalogue, writes a small
 * pack of sound resources into the store and parses a table script. It then inspects the resulting
 * voices in table order.
 */
#include "engine/audio/vehicle_audio_setup.h"

#include <gtest/gtest.h>

#include "engine/data/rpak_writer.h"

namespace velk::audio {
namespace {

TEST(VehicleAudioSetup, EngineItemsBecomeVoicesWithTheirResourcesSampleAndDistances) {
    ResourceStore store(GameCatalogue({{"sound.rpk", 100},
                                       {"sound/engine/idle.wav", 10},
                                       {"sound/engine/high.wav", 10},
                                       {"sound/engine/exhaust.wav", 10}}));
    // Four resources: two with plain samples, one whose sourcefile the catalogue lacks, and one
    // whose mindist is not a number.
    RpakDraft draft;
    draft.entries = {
        {0, 0x100, 9, 0, "idle", std::nullopt, propertyPayload("sourcefile sound/engine/idle.wav\r\n")},
        {0, 0x101, 9, 0, "high", std::nullopt, propertyPayload("sourcefile sound/engine/high.wav\r\nmindist 4\r\nmaxdist 90\r\n")},
        {0, 0x102, 9, 0, "gone", std::nullopt, propertyPayload("sourcefile sound/engine/gone.wav\r\n")},
        {0, 0x103, 9, 0, "exhaust", std::nullopt, propertyPayload("sourcefile sound/engine/exhaust.wav\r\nmindist x\r\n")},
    };
    store.providePack("sound.rpk", writeRpak(draft));
    // The engine table also refers to 0x1FF, which has no resource in the pack, and table 1
    // repeats the idle item.
    const EngineSoundTables tables = readEngineSoundTables(R"(
        e = getSfxTable(0);
        e.addItem(new ResourceRef(sound:0x100r), 900, 0, 1800, 0.4, 0.9);
        e.addItem(new ResourceRef(sound:0x101r), 5500, 1500, 7000, 0.4, 1);
        e.addItem(new ResourceRef(sound:0x102r), 3000, 1000, 4000, 0.4, 1);
        e.addItem(new ResourceRef(sound:0x1FFr), 3000, 1000, 4000, 0.4, 1);
        x = getSfxTable(2);
        x.addItem(new ResourceRef(sound:0x103r), 2000, 0, 7000, 0.3, 0.8);
        x.setSfxExhaustMinVol(0.25);
        t = getSfxTable(1);
        t.addItem(new ResourceRef(sound:0x100r), 900, 0, 1800, 0.4, 0.9);)");

    const VehicleAudioSetup setup = vehicleAudioSetup(tables, store, {0, 0.5, 1.2});
    ASSERT_EQ(setup.engineVoices.size(), 3u);  // the missing file and the missing resource are left out, table 1 is not played
    EXPECT_EQ(setup.engineVoices[0].path, "sound/engine/idle.wav");
    EXPECT_EQ(setup.engineVoices[0].refDistance, 2.5);
    EXPECT_EQ(setup.engineVoices[0].maxDistance, 60);
    // The second item's own mindist 4 and maxdist 90 replace the defaults.
    EXPECT_EQ(setup.engineVoices[1].refDistance, 4);
    EXPECT_EQ(setup.engineVoices[1].maxDistance, 90);
    // Voices follow table order: the two kept engine items come first, then the exhaust item.
    EXPECT_EQ(setup.engineVoices[2].item.table, kExhaustTable);
    EXPECT_EQ(setup.engineVoices[2].refDistance, 2.5);  // an unreadable mindist keeps the default
    EXPECT_EQ(setup.exhaustMinVolume, 0.25);
    EXPECT_EQ(setup.engineBlock, (Vec3{0, 0.5, 1.2}));
    // Availability matches a catalogued file whatever its letter case and with backslash
    // separators.
    EXPECT_TRUE(setup.available("SOUND\\engine\\idle.wav"));
    EXPECT_FALSE(setup.available("sound/wav/Air.wav"));
}

}  // namespace
}  // namespace velk::audio
