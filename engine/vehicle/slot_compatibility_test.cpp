/*
 * Tests slot alias expansion and slot fit checks on parts that a fixture builds from short config
 * texts. Each test registers parts with the fixture and then runs its query inside
 * `fixture.complete`. The query looks up definitions by pack and id and then asks the assembler's
 * slot service. An error from any step comes back as the test's `Result`.
 */
#include "engine/vehicle/slot_compatibility.h"

#include <gtest/gtest.h>

#include "engine/vehicle/part_fixture.h"

namespace velk::vehicle {
namespace {

using testing::kFixturePack;
using testing::PartFixture;

// Builds the key string pack:id:slot that alias sets are compared against; for example, `key(3,
// 5)` ends in ":3:5".
std::string key(std::uint32_t id, std::uint32_t slot) { return std::format("{}:{}:{}", kFixturePack, id, slot); }

Result<std::set<std::string>> aliasesOf(PartFixture& fixture, std::uint32_t id, std::uint32_t slot) {
    return fixture.complete<std::set<std::string>>([&]() -> Result<std::set<std::string>> {
        // `TRY` returns the lookup error early. The slot is dereferenced directly, so callers pass
        // only slot ids that the part's config declares.
        const DefinitionRef definition = TRY(fixture.assembler().definitions().definition(kFixturePack, id));
        return fixture.assembler().slots().slotAliases(*definition, *definition->slot(slot));
    });
}

TEST(SlotCompatibility, ExpansionFollowsPartsAndStopsAtWhatItHasSeen) {
    PartFixture fixture;
    fixture.part(1, "slot 0 0 0 0 0 0 1\ncompatible 0x2 1\ncompatible 0x3 5\ncompatible 0x9 4\n")
        .part(2, "slot 0 0 0 0 0 0 1\ncompatible 0x1 1\ncompatible 0x4 2\n")  // back to 1: a cycle
        .part(3, "slot 0 0 0 0 0 0 1\n")                                     // has no slot 5
        .part(4, "slot 0 0 0 0 0 0 2\ncompatible 0x4 2\n")                   // refers to itself
        .entry(9, 7, "a texture", "sourcefile t.png\r\n");                   // not a part at all
    // Expected: 1:1 itself, then 2:1, 3:5 and 9:4 from part 1, then 4:2 from part 2. Part 2's link
    // back to 1:1 and part 4's link to itself add nothing new, and the expansion ends there. Keys
    // are kept even for 3:5, a slot part 3 lacks, and for 9:4, where 9 is not a part.
    const auto aliases = aliasesOf(fixture, 1, 1);
    ASSERT_TRUE(aliases.has_value()) << aliases.error().message();
    EXPECT_EQ(*aliases, (std::set<std::string>{key(1, 1), key(2, 1), key(3, 5), key(4, 2), key(9, 4)}));
}

TEST(SlotCompatibility, ExpansionIsLimitedTo256Keys) {
    // A chain of n parts, each slot compatible with the next: n keys.
    for (const auto& [length, fits] : {std::pair{256u, true}, std::pair{257u, false}}) {
        PartFixture fixture;
        for (std::uint32_t id = 1; id <= length; ++id) {
            // Compatible ids are written in hex, so the next id is formatted with {:x}. The last
            // part has no compatible line, which ends the chain.
            fixture.part(id, id < length ? std::format("slot 0 0 0 0 0 0 1\ncompatible 0x{:x} 1\n", id + 1)
                                         : "slot 0 0 0 0 0 0 1\n");
        }
        const auto aliases = aliasesOf(fixture, 1, 1);
        if (fits) {
            ASSERT_TRUE(aliases.has_value()) << aliases.error().message();
            EXPECT_EQ(aliases->size(), 256u);
        } else {
            // A chain of 257 fails while 256 succeeds with 256 keys, so the starting slot counts
            // towards the limit.
            ASSERT_FALSE(aliases.has_value());
            EXPECT_EQ(aliases.error().message(), "Slot compatibility expansion limit");
        }
    }
}

TEST(SlotCompatibility, SlotsFitWhenEitherAttachNamesAnAliasOfTheOther) {
    PartFixture fixture;
    fixture.part(1, "slot 0 0 0 0 0 0 10\nattach 0x2 1\n")                   // names part 2 directly
        .part(2, "slot 0 0 0 0 0 0 1\n")
        .part(3, "slot 0 0 0 0 0 0 1\ncompatible 0x2 1\n")                  // an alias of part 2's slot
        .part(4, "slot 0 0 0 0 0 0 1\nattach 0x1 10\n")                     // names the carrier from below
        .part(5, "slot 0 0 0 0 0 0 1\nattach 0x1 11\n");                    // names a slot that is not there
    struct Case {
        std::uint32_t part;
        bool fits;
    };
    // Part 2 fits because the carrier attaches to 2:1. Part 3 fits because its slot is an alias of
    // 2:1. Part 4 fits because its own attach names 1:10. Part 5 names 1:11, which part 1 lacks,
    // so it gets false rather than an error.
    for (const Case& c : {Case{2, true}, Case{3, true}, Case{4, true}, Case{5, false}}) {
        const auto fits = fixture.complete<bool>([&]() -> Result<bool> {
            const DefinitionRef carrier = TRY(fixture.assembler().definitions().definition(kFixturePack, 1));
            const DefinitionRef part = TRY(fixture.assembler().definitions().definition(kFixturePack, c.part));
            return fixture.assembler().slots().compatibleSlots(*carrier, *carrier->slot(10), *part, *part->slot(1));
        });
        ASSERT_TRUE(fits.has_value()) << fits.error().message();
        EXPECT_EQ(*fits, c.fits) << "part " << c.part;
    }
}

}  // namespace
}  // namespace velk::vehicle
