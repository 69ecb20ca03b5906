/*
 * Tests imageSourceFile against a one-pack catalogue: before the pack is settled the answer is a
 * pending error naming the pack file, and after it is settled each case's id must give its file or
 * its failure message.
 */
#include "engine/ui/image_chain.h"

#include <gtest/gtest.h>

#include "engine/data/rpak_writer.h"

namespace velk::ui {
namespace {

RpakDraftEntry texture(std::uint32_t id, std::string properties) {
    return {0, id, 7, 0, "t", std::nullopt, propertyPayload(properties)};
}

TEST(ImageChain, WaitsForThePackThenFollowsTheTextureKeysToTheSourceFile) {
    RpakDraft draft;
    draft.entries = {
        texture(0x10, "sourcefile frontend/start.png\n"),
        texture(0x11, "texture 0x10\n"),
        texture(0x12, "texture 0x12\n"),
    };
    // The catalogue lists frontend.rpk but nothing has been read yet, so the first lookup can only
    // report the pack as pending.
    ResourceStore resources(GameCatalogue({{"frontend.rpk", 10}}));
    const Result<std::string> waiting = imageSourceFile(resources, "frontend", 0x11);
    ASSERT_FALSE(waiting);
    ASSERT_TRUE(waiting.error().isPending());
    EXPECT_EQ(waiting.error().pendingPath(), "frontend.rpk");

    resources.settlePack("frontend.rpk", writeRpak(draft));
    const struct {
        std::uint32_t id;
        std::string outcome;
    } cases[] = {
        {0x10, "frontend/start.png"},
        {0x11, "frontend/start.png"},
        {0x12, "failed: OSD resource frontend:18 has no sourcefile"},
        {0x13, "failed: OSD resource frontend:19 has no sourcefile: Resource 0x13 missing in frontend"},
    };
    for (const auto& c : cases) {
        const Result<std::string> found = imageSourceFile(resources, "frontend", c.id);
        EXPECT_EQ(found ? *found : "failed: " + found.error().message(), c.outcome) << c.id;
    }
}

}  // namespace
}  // namespace velk::ui
