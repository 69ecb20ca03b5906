/*
 * Checks the status each answer helper returns and the bytes it leaves in the result buffer, read
 * back through the exported data and size.
 */
#include "engine/abi/answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string resultText() {
    // Built from pointer and size rather than as a C string, so an embedded zero byte survives the
    // comparison.
    return std::string(reinterpret_cast<const char*>(velk_result_data()), velk_result_size());
}

TEST(Answer, AFailureIsPendingExactlyWhenItWaitsForFiles) {
    const velk::Error error("Resource pack not read yet: a.rpk");
    EXPECT_EQ(velk::abi::answerError(error), VELK_FAILED);
    EXPECT_EQ(resultText(), "Resource pack not read yet: a.rpk");
    velk::Error waiting = velk::Error::pending("a.rpk", "Resource pack not read yet: a.rpk");
    waiting.addPendingPaths(velk::Error::pending("cars/\"b\".rpk", "Resource pack not read yet: cars/\"b\".rpk"));
    EXPECT_EQ(velk::abi::answerError(waiting), VELK_PENDING);
    // The quotes inside the second path come back escaped, and the paths keep the order they were
    // added.
    EXPECT_EQ(resultText(), R"(["a.rpk","cars/\"b\".rpk"])");
}

TEST(Answer, ValuesAndNothingReplaceTheBuffer) {
    EXPECT_EQ(velk::abi::answer(std::string("a\0b", 3)), VELK_OK);
    EXPECT_EQ(resultText(), std::string("a\0b", 3));
    EXPECT_EQ(velk::abi::answerBool(false), VELK_OK);
    EXPECT_EQ(resultText(), "false");
    EXPECT_EQ(velk::abi::answerNothing(), VELK_NONE);
    EXPECT_EQ(velk_result_size(), 0u);
}

}  // namespace
