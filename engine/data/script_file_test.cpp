/*
 * Tests ScriptFile against a VirtualFileSystem and a ResourceStore fed with packs built by
 * writeRpak. Every resource lookup resolves at once, except in the test that builds its own store
 * without pack bytes. Most tests open, write, close and reopen one path. They check both the
 * counts the natives return and the SDAT container parsed from what close saved.
 */
#include "engine/data/script_file.h"

#include <gtest/gtest.h>

#include "engine/data/rpak_writer.h"

namespace velk {
namespace {

// A store over two packs that are already read, so no lookup has to wait.
struct Fixture {
    // The catalogue lists both packs, and the constructor's providePack calls supply their bytes,
    // so resourceLocation never has to wait here.
    ResourceStore store{GameCatalogue({{"cars/car.rpk", 1}, {"cars/common.rpk", 1}})};
    VirtualFileSystem fs;

    Fixture() {
        // The first pack's entry naming cars.common is what the remount test relies on when id
        // 0x10009 of cars/car.rpk is saved against cars/common.rpk.
        packs.push_back(writeRpak({{{0x00010000, "cars.common", 0}}, {{0, 5, 14, 0, "a", std::nullopt, {}}}}));
        packs.push_back(writeRpak({{}, {{0, 9, 7, 0, "t", std::nullopt, {}}}}));
        store.providePack("cars/car.rpk", packs[0]);
        store.providePack("cars/common.rpk", packs[1]);
    }
    // The pack bytes stay in the fixture for as long as the store that was given them.
    std::vector<std::vector<std::uint8_t>> packs;
};

TEST(ScriptFile, OpeningForWritingCreatesAnEmptyContainerAtOnce) {
    Fixture f;
    ScriptFile file;
    int hooks = 0;
    // The hook count shows beforeWrite ran exactly once. The new file can then be read under a
    // lower-case name.
    EXPECT_EQ(file.open(f.fs, "save/cars/New", 1, [&] { ++hooks; }).value(), 1);
    EXPECT_EQ(hooks, 1);
    const auto written = f.fs.read("save/cars/new");
    ASSERT_TRUE(written.has_value());
    const auto container = parseSdat(*written);
    ASSERT_TRUE(container.has_value());
    // Type 2 and an empty payload are what open saves before any value is written.
    EXPECT_EQ(container->type, 2);
    EXPECT_TRUE(container->payload.empty());
}

TEST(ScriptFile, WrittenValuesReadBackAndReadingPastTheEndGivesZeros) {
    Fixture f;
    ScriptFile file;
    ASSERT_EQ(file.open(f.fs, "save/x", 1).value(), 1);
    EXPECT_EQ(file.writeInt(42).value(), 4);
    EXPECT_EQ(file.writeFloat(1.25f).value(), 4);
    // The result is 5: the four bytes of "name" plus its terminating NUL, without the length word.
    // A null string returns 0.
    EXPECT_EQ(file.writeString(std::string("name")).value(), 5);
    EXPECT_EQ(file.writeString(std::nullopt).value(), 0);
    EXPECT_EQ(file.readInt(), 0);  // not open for reading
    ASSERT_TRUE(file.close(f.fs).has_value());
    EXPECT_EQ(file.writeInt(1).value(), 0);  // closed

    // The name "SAVE/X" reopens what was written as "save/x".
    ASSERT_EQ(file.open(f.fs, "SAVE/X", 0).value(), 1);
    EXPECT_EQ(file.writeInt(1).value(), 0);  // not open for writing
    EXPECT_EQ(file.readInt(), 42);
    EXPECT_EQ(file.readFloat(), 1.25f);
    EXPECT_EQ(file.readString().value(), "name");
    EXPECT_EQ(file.readString().value(), std::nullopt);
    // Past the last value, reads return 0, 0.0 and null rather than errors.
    EXPECT_EQ(file.readInt(), 0);
    EXPECT_EQ(file.readFloat(), 0.0f);
    EXPECT_EQ(file.readString().value(), std::nullopt);
}

TEST(ScriptFile, OpenRefusesWhatItCannotOpen) {
    Fixture f;
    ScriptFile file;
    // An empty name, mode 2, a missing file and a path climbing out with .. each give 0 without an
    // error.
    EXPECT_EQ(file.open(f.fs, "", 1).value(), 0);
    EXPECT_EQ(file.open(f.fs, "save/x", 2).value(), 0);
    EXPECT_EQ(file.open(f.fs, "save/absent", 0).value(), 0);
    EXPECT_EQ(file.open(f.fs, "../x", 1).value(), 0);
    // Indexing marks the path as an original whose bytes are not mounted, so open returns
    // kAwaitingOriginal until mountOriginal supplies them.
    f.fs.indexOriginalPath("save/original");
    EXPECT_EQ(file.open(f.fs, "save/original", 0).value(), ScriptFile::kAwaitingOriginal);
    f.fs.mountOriginal("save/original", std::vector<std::uint8_t>{7, 0, 0, 0});
    ASSERT_EQ(file.open(f.fs, "save/original", 0).value(), 1);
    EXPECT_EQ(file.readInt(), 7);  // not SDAT: the raw bytes
}

TEST(ScriptFile, ResourcesFromOnePackShareARemountOrdinal) {
    Fixture f;
    ScriptFile file;
    ASSERT_EQ(file.open(f.fs, "save/cars/car", 1).value(), 1);
    // The aggregate fields, in order, are hasNativeResource, id, pack, embedded and modified.
    const ScriptResource chassis{true, 5, "cars/car.rpk", std::nullopt, false};
    const ScriptResource shared{true, 0x10009, "cars/car.rpk", std::nullopt, false};  // slot 1: cars/common.rpk
    // This reference names its pack as cars.common and reads back with the same word as shared,
    // 0x00020009, so both use ordinal 2.
    const ScriptResource other{true, 9, "cars.common", std::nullopt, false};
    // This reference has no pack but has embedded bytes, so it goes to the unsaved list rather
    // than to a remount pack.
    const ScriptResource paint{true, 1, std::nullopt, FileBytes{1, 2, 3}, false};
    const ScriptResource noId{true, std::nullopt, "cars/car.rpk", std::nullopt, false};
    EXPECT_EQ(file.writeResource(f.store, &chassis).value(), 4);
    EXPECT_EQ(file.writeResource(f.store, &shared).value(), 4);
    EXPECT_EQ(file.writeResource(f.store, &other).value(), 4);
    EXPECT_EQ(file.writeResource(f.store, &paint).value(), 4);
    // The null pointer and the absent id each write the 0 word and still return 4.
    EXPECT_EQ(file.writeResource(f.store, nullptr).value(), 4);
    EXPECT_EQ(file.writeResource(f.store, &noId).value(), 4);
    ASSERT_TRUE(file.close(f.fs).has_value());

    const auto container = parseSdat(f.fs.read("save/cars/car").value()).value();
    // Three pack-based writes leave two remount packs, numbered in the order each pack was first
    // used.
    EXPECT_EQ(container.remountPacks,
              (std::vector<SdatRemountPack>{{1, "cars/car.rpk"}, {2, "cars/common.rpk"}}));
    ASSERT_EQ(container.unsaved.size(), 1u);
    EXPECT_EQ(container.unsaved[0].bytes, (FileBytes{1, 2, 3}));

    ASSERT_EQ(file.open(f.fs, "save/cars/car", 0).value(), 1);
    const auto first = file.readResourceId(f.store).value();
    EXPECT_EQ(first.kind, ScriptResourceId::Kind::Resource);
    // The word 0x00010005 holds pack ordinal 1 in the high half and id 5 in the low half.
    EXPECT_EQ(first.raw, 0x00010005u);
    EXPECT_EQ(first.location, (ResourceLocation{"cars/car.rpk", 5}));
    EXPECT_EQ(file.readResourceId(f.store)->raw, 0x00020009u);
    EXPECT_EQ(file.readResourceId(f.store)->raw, 0x00020009u);
    // The fourth word, 0xFFFF0001, is restored from the unsaved list with its bytes.
    const auto embedded = file.readResourceId(f.store).value();
    EXPECT_EQ(embedded.kind, ScriptResourceId::Kind::Embedded);
    EXPECT_EQ(embedded.embedded, (FileBytes{1, 2, 3}));
    // The 0 words from the null pointer and the absent id come back as Raw.
    EXPECT_EQ(file.readResourceId(f.store)->kind, ScriptResourceId::Kind::Raw);
    EXPECT_EQ(file.readResourceId(f.store)->raw, 0u);
}

TEST(ScriptFile, ResourceReferencesThatCannotBeSavedOrRestored) {
    Fixture f;
    ScriptFile file;
    ASSERT_EQ(file.open(f.fs, "save/r", 1).value(), 1);
    // Each of these three is refused with its own error. The checks run in the order: native
    // resource, modified, then pack identity.
    const ScriptResource modified{true, 5, "cars/car.rpk", std::nullopt, true};
    const ScriptResource runtime{true, 5, std::nullopt, std::nullopt, false};
    const ScriptResource bare{false, 5, std::nullopt, std::nullopt, false};
    EXPECT_EQ(file.writeResource(f.store, &modified).error().message(),
              "File.write(ResourceRef) cannot yet embed a modified resource");
    EXPECT_EQ(file.writeResource(f.store, &runtime).error().message(),
              "File.write(ResourceRef) cannot save a runtime object without an RPK identity");
    EXPECT_EQ(file.writeResource(f.store, &bare).error().message(), "File.write(ResourceRef) has no native resource");
    // These words are read back as references: pack ordinal 3 was never saved, and embedded
    // ordinal 4 is not in the unsaved list. The first read meeting ordinal 3 also shows the
    // refused writes wrote nothing.
    EXPECT_EQ(file.writeInt(0x00030001).value(), 4);
    EXPECT_EQ(file.writeInt(static_cast<std::int32_t>(0xFFFF0004)).value(), 4);
    ASSERT_TRUE(file.close(f.fs).has_value());

    ASSERT_EQ(file.open(f.fs, "save/r", 0).value(), 1);
    EXPECT_EQ(file.readResourceId(f.store).error().message(), "SDAT resource references missing pack ordinal 3");
    EXPECT_EQ(file.readResourceId(f.store).error().message(),
              "File.readResID() cannot yet restore embedded SDAT resources");

    // Without a container the raw value comes back.
    ASSERT_TRUE(f.fs.write("save/raw", std::vector<std::uint8_t>{1, 0, 3, 0}).has_value());
    ASSERT_EQ(file.open(f.fs, "save/raw", 0).value(), 1);
    const auto raw = file.readResourceId(f.store).value();
    EXPECT_EQ(raw.kind, ScriptResourceId::Kind::Raw);
    EXPECT_EQ(raw.raw, 0x00030001u);
}

TEST(ScriptFile, AResourceWhosePackIsNotReadYetChangesNothing) {
    ResourceStore store{GameCatalogue({{"p.rpk", 1}})};
    VirtualFileSystem fs;
    ScriptFile file;
    ASSERT_EQ(file.open(fs, "save/w", 1).value(), 1);
    // The first attempt fails with the path the store is waiting for. Because resolution happens
    // before anything changes, the retry after providePack succeeds.
    const ScriptResource resource{true, 1, "p", std::nullopt, false};
    const auto waiting = file.writeResource(store, &resource);
    ASSERT_FALSE(waiting.has_value());
    EXPECT_EQ(waiting.error().pendingPath(), "p.rpk");
    const auto pack = writeRpak({});
    store.providePack("p.rpk", pack);
    EXPECT_EQ(file.writeResource(store, &resource).value(), 4);
    ASSERT_TRUE(file.close(fs).has_value());
    const auto container = parseSdat(fs.read("save/w").value()).value();
    // The payload is the single little-endian word 0x00010001, meaning ordinal 1 and id 1, and
    // there is one remount pack. The failed attempt added nothing.
    EXPECT_EQ(container.payload, (FileBytes{1, 0, 1, 0}));
    EXPECT_EQ(container.remountPacks.size(), 1u);
}

TEST(ScriptFile, StaticHelpers) {
    VirtualFileSystem fs;
    ASSERT_TRUE(fs.write("a", std::vector<std::uint8_t>{1}).has_value());
    EXPECT_EQ(scriptFileExists(fs, "A"), 1);
    EXPECT_EQ(scriptFileCopy(fs, "a", "b"), 0);
    EXPECT_EQ(scriptFileCopy(fs, "none", "c"), -1);
    // Moving onto an existing file fails, which leaves b in place for the next move.
    EXPECT_EQ(scriptFileMove(fs, "b", "a"), -1);
    EXPECT_EQ(scriptFileMove(fs, "b", "c"), 0);
    EXPECT_EQ(scriptFileDelete(fs, "c"), 0);
    // A second delete finds nothing and returns -1.
    EXPECT_EQ(scriptFileDelete(fs, "c"), -1);
    EXPECT_EQ(scriptFileExists(fs, "c"), 0);
}

}  // namespace
}  // namespace velk
