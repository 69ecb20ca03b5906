/*
 * Builds one part's tables through the natives and reads them back; the resource callback names a
 * fixed pack and takes the id from the value's number.
 */
#include "engine/audio/sfx_table_natives.h"

#include <gtest/gtest.h>

#include "engine/script/java/java_value.h"
#include "engine/script/natives/native_test_harness.h"

namespace velk::audio {
namespace {

using java::JavaValue;
using script::testing::describe;

TEST(SfxTableNatives, ScriptsBuildThePartsTables) {
    script::testing::NativeHarness harness;
    ASSERT_TRUE(registerSfxTableNatives(harness.natives, [](const JavaValue& value) {
        return std::optional(std::pair{std::string("parts.engines.demo"), std::uint32_t(value.number())});
    }));
    const JavaValue part = JavaValue::object(new java::JavaObject(java::intern("java.game.parts.Part")));
    const auto table = [&](JavaValue number) {
        return harness.callOn(part, kPartClassForTables, "getSfxTable", {std::move(number)});
    };
    EXPECT_EQ(describe(table(JavaValue::integer(-1))), "SfxTable null");
    // A fractional number is refused as well as a negative one.
    EXPECT_EQ(describe(table(JavaValue::number(java::intern("int"), 0.5))), "SfxTable null");
    const JavaValue engine = *table(JavaValue::integer(0));
    const JavaValue exhaust = *table(JavaValue::integer(2));
    const auto addItem = [&](const JavaValue& on, int id, float minRpm, float maxRpm) {
        auto resource = JavaValue::integer(id);
        resource.retype(java::intern("ResourceRef"));
        return harness.callOn(on, kSfxTableClass, "addItem",
                              {resource, JavaValue::floating(1000), JavaValue::floating(minRpm),
                               JavaValue::floating(maxRpm), JavaValue::floating(0.2f), JavaValue::floating(1)});
    };
    ASSERT_TRUE(addItem(engine, 1, 0, 2000));
    // Clearing table 0 drops item 1, so only later items remain.
    ASSERT_TRUE(harness.callOn(engine, kSfxTableClass, "clear", {}));
    ASSERT_TRUE(addItem(engine, 2, 500, 3000));
    ASSERT_TRUE(addItem(engine, 3, 3000, 3000));  // an empty range is left out
    ASSERT_TRUE(addItem(exhaust, 4, 0, 7000));
    ASSERT_TRUE(harness.callOn(exhaust, kSfxTableClass, "setSfxExhaustMinVol", {JavaValue::floating(0.25f)}));

    const EngineSoundTables* tables = partSoundTables(part);
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->table(kEngineTable).size(), 1u);
    // Table 0, the callback's pack, id 2, reference rpm 1000, rpm 500 to 3000 and volume 0.2 to 1.
    EXPECT_EQ(tables->table(kEngineTable)[0], (EngineSoundItem{0, "parts.engines.demo", 2, 1000, 500, 3000, 0.2f, 1}));
    ASSERT_EQ(tables->table(kExhaustTable).size(), 1u);
    // The table object fetched with n 2 fills the table read back as kExhaustTable.
    EXPECT_EQ(tables->table(kExhaustTable)[0].id, 4u);
    // setSfxExhaustMinVol, called on a table object, sets a value held once for the whole part,
    // not per table.
    EXPECT_EQ(tables->exhaustMinVolume, 0.25);
}

}  // namespace
}  // namespace velk::audio
