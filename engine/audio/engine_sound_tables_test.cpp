/*
 * Tests readEngineSoundTables on script text. A sample part source mixes hex ids written with and
 * without the trailing r, float literals, a commented-out call, a call inside a string literal and
 * a call on an unassigned variable. Further tests cover the order of clear against addItem, the
 * rpm rules add keeps, and table numbers that are negative or fractional. Every check reads
 * through table(), which gives an empty list for a table that was never built.
 */
#include "engine/audio/engine_sound_tables.h"

#include <gtest/gtest.h>

namespace velk::audio {
namespace {

// Both the commented-out addItem and the clear() inside the string must be ignored; if either were
// honoured, the engine table would hold three items or none.
constexpr std::string_view kEngineSource = R"java(package java.game.cars;
public class Engine extends Block
{
	public Engine( int id )
	{
		SfxTable engine = getSfxTable( 0 );
		engine.clear();
		engine.addItem( new ResourceRef( parts.engines.demo:0x0000F001r ), 900.0, 0, 1800, 0.4, 0.8 );
		// engine.addItem( new ResourceRef( parts.engines.demo:0x0000F0FFr ), 1, 2, 3, 4, 5 );
		engine.addItem( new ResourceRef( parts.engines.demo:0xF002r ), 3000f, 1500, 4500, .5, 1 );
		exhaust = this.getSfxTable(2);
		exhaust.addItem(new ResourceRef(parts.engines.demo:0xf010), 2000, 0, 7000, 0.2, 0.6);
		exhaust.setSfxExhaustMinVol( 0.35 );
		other = getSfxTable(1);
		other.addItem(new ResourceRef(parts.engines.demo:0xf020r), 2000, 0, 7000, 0.2, 0.6);
		unknown.addItem(new ResourceRef(parts.engines.demo:0xf030r), 2000, 0, 7000, 0.2, 0.6);
		String note = "engine.clear();";
	}
}
)java";

TEST(EngineSoundTables, ReadsTheTablesFromThePartSource) {
    const EngineSoundTables tables = readEngineSoundTables(kEngineSource);
    // Call order is kept within a table, the pack keeps its dotted form, and 900.0, 3000f and .5
    // read as 900, 3000 and 0.5.
    EXPECT_EQ(tables.table(kEngineTable),
              (std::vector<EngineSoundItem>{{0, "parts.engines.demo", 0xF001, 900, 0, 1800, 0.4, 0.8},
                                            {0, "parts.engines.demo", 0xF002, 3000, 1500, 4500, 0.5, 1}}));
    EXPECT_EQ(tables.table(kExhaustTable),
              (std::vector<EngineSoundItem>{{2, "parts.engines.demo", 0xF010, 2000, 0, 7000, 0.2, 0.6}}));
    // Table 1 is neither the engine nor the exhaust table, yet its item is still collected.
    EXPECT_EQ(tables.table(1).size(), 1u);
    EXPECT_EQ(tables.exhaustMinVolume, 0.35);
    EXPECT_EQ(tables.tables.size(), 3u);  // the call on an unassigned variable added nothing
}

// Variable a is cleared after items went to both tables, so table 0 keeps only id 3 and table 2
// still holds id 2.
TEST(EngineSoundTables, ClearDropsEarlierItemsOfItsTableOnly) {
    const EngineSoundTables tables = readEngineSoundTables(R"(
        a = getSfxTable(0); b = getSfxTable(2);
        a.addItem(new ResourceRef(p:0x1r), 1000, 0, 2000, 0, 1);
        b.addItem(new ResourceRef(p:0x2r), 1000, 0, 2000, 0, 1);
        a.clear();
        a.addItem(new ResourceRef(p:0x3r), 1000, 0, 2000, 0, 1);)");
    ASSERT_EQ(tables.table(0).size(), 1u);
    EXPECT_EQ(tables.table(0)[0].id, 3u);
    ASSERT_EQ(tables.table(2).size(), 1u);
    EXPECT_EQ(tables.table(2)[0].id, 2u);
}

TEST(EngineSoundTables, SkipsItemsWithUnusableRanges) {
    struct Case {
        const char* numbers;
        bool kept;
    };
    // Reference 0, minRpm -1, and maxRpm equal to or below minRpm fail add's range rule. A
    // negative minVolume is kept because volumes are not checked. A missing fifth number or an
    // unreadable x drops the item when it is read.
    const Case cases[] = {
        {"1000, 0, 2000, 0, 1", true},     {"0, 0, 2000, 0, 1", false},      {"1000, -1, 2000, 0, 1", false},
        {"1000, 2000, 2000, 0, 1", false}, {"1000, 100, 50, 0, 1", false},   {"1000, 0, 2000, -0.5, 1", true},
        {"1000, 0, 2000, 0", false},       {"1000, 0, 2000, 0, x", false},
    };
    for (const Case& c : cases) {
        const std::string source = std::string("t = getSfxTable(0); t.addItem(new ResourceRef(p:0x1r), ") + c.numbers + ");";
        EXPECT_EQ(readEngineSoundTables(source).table(0).size(), c.kept ? 1u : 0u) << c.numbers;
    }
}

// Neither -1 nor 0.5 names a table, so no variable is bound and not even an empty table entry
// appears.
TEST(EngineSoundTables, NegativeOrFractionalTableNamesNothing) {
    const EngineSoundTables tables = readEngineSoundTables(
        "t = getSfxTable(-1); t.addItem(new ResourceRef(p:0x1r), 1, 0, 2, 0, 1);"
        "u = getSfxTable(0.5); u.addItem(new ResourceRef(p:0x1r), 1, 0, 2, 0, 1);");
    EXPECT_TRUE(tables.tables.empty());
}

}  // namespace
}  // namespace velk::audio
