/*
 * Checks the core exports through their C interface, reading each answer back from the result
 * buffer.
 */
#include "engine/abi/exports.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/version.h"

namespace {

std::string resultText() {
    return std::string(reinterpret_cast<const char*>(velk_result_data()), velk_result_size());
}

TEST(CoreExports, VersionIsTheProjectVersion) {
    ASSERT_EQ(velk_version(), VELK_OK);
    EXPECT_EQ(resultText(), velk::kVersion);
}

TEST(CoreExports, EveryAnswerReplacesTheLastInTheOneResultBuffer) {
    const std::uint8_t bytes[] = {'V', 'E', 'L', 'K', ' ', 0x80, ' ', 0xE9};
    ASSERT_EQ(velk_decode_windows1252(bytes, sizeof bytes), VELK_OK);
    EXPECT_EQ(resultText(), "VELK \u20AC \u00E9");
    // A shorter call replaces the whole previous answer rather than overwriting its start, and
    // velk_start leaves an empty one.
    ASSERT_EQ(velk_decode_windows1252(bytes, 1), VELK_OK);
    EXPECT_EQ(resultText(), "V");
    ASSERT_EQ(velk_start(), VELK_OK);
    EXPECT_EQ(resultText(), "");
}

TEST(CoreExports, AllocationPairGivesWritableMemory) {
    std::uint8_t* block = velk_alloc(16);
    ASSERT_NE(block, nullptr);
    block[15] = 1;
    velk_free(block);
    // A zero-size request still yields a non-null block that velk_free accepts.
    std::uint8_t* empty = velk_alloc(0);
    EXPECT_NE(empty, nullptr);
    velk_free(empty);
}

}  // namespace
