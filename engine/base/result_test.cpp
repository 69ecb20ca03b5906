/*
 * Tests Result and Error: TRY carries a failure out with its kind and pending path, prefixing
 * keeps both, errors compare field by field, and and_then chains functions that give a Result.
 */
#include "engine/base/result.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

Result<int> failsWith(Error error) { return fail(std::move(error)); }

// TRY yields the int on success, so passesOn(3) gives 4; on failure the inner error returns
// unchanged.
Result<int> passesOn(Result<int> inner) {
    const int value = TRY(std::move(inner));
    return value + 1;
}

// In a void function TRY discards the value and only forwards a failure.
Result<void> passesOnVoid(Result<int> inner) {
    TRY(std::move(inner));
    return {};
}

TEST(Result, TryPassesTheErrorOnWithItsKindAndPendingPath) {
    const Result<int> waiting = passesOn(failsWith(Error::pending("Packs/Cars.rpk", "Resource pack not read yet")));
    ASSERT_FALSE(waiting.has_value());
    EXPECT_TRUE(waiting.error().isPending());
    EXPECT_EQ(waiting.error().pendingPath(), "Packs/Cars.rpk");
    EXPECT_EQ(waiting.error().message(), "Resource pack not read yet");

    const Result<void> budget = passesOnVoid(failsWith(Error("Java execution budget exceeded", ErrorKind::Budget)));
    ASSERT_FALSE(budget.has_value());
    EXPECT_TRUE(budget.error().is(ErrorKind::Budget));
    EXPECT_FALSE(budget.error().isPending());
    // A non-pending error holds no paths, so pendingPath gives its static empty string.
    EXPECT_EQ(budget.error().pendingPath(), "");

    EXPECT_EQ(passesOn(3).value(), 4);
}

TEST(Result, APrefixedErrorKeepsItsKindAndPath) {
    const Error inner = Error::pending("a.java", "Script file not read yet: a.java");
    const Error outer = inner.prefixed("Menu.open (source line 12): ");
    EXPECT_EQ(outer.message(), "Menu.open (source line 12): Script file not read yet: a.java");
    EXPECT_TRUE(outer.isPending());
    EXPECT_EQ(outer.pendingPath(), "a.java");

    const Error plain = Error("Missing Java field A.b", ErrorKind::MissingField).prefixed("x: ");
    EXPECT_TRUE(plain.is(ErrorKind::MissingField));
}

TEST(Result, ErrorsCompareByKindTextAndPath) {
    EXPECT_EQ(Error("x"), Error("x", ErrorKind::Failed));
    EXPECT_NE(Error("x"), Error("x", ErrorKind::Budget));
    // Same text and kind but different pending paths make errors unequal, since the defaulted
    // comparison includes the path list.
    EXPECT_NE(Error::pending("a", "x"), Error::pending("b", "x"));
}

TEST(Result, ConvertsFromTheStandardExpectedOfTheSameError) {
    const std::expected<int, Error> standard = std::unexpected(Error("no", ErrorKind::Exit));
    const Result<int> result = standard;
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is(ErrorKind::Exit));
    // transform is std::expected's own; its result converts back through Result's base
    // constructor, with the Exit error untouched.
    const Result<int> chained = result.transform([](int v) { return v * 2; });
    EXPECT_TRUE(chained.error().is(ErrorKind::Exit));
}

TEST(Result, AndThenChainsFunctionsThatGiveAResult) {
    const auto half = [](int v) -> Result<int> {
        if (v % 2) return fail("odd");
        return v / 2;
    };
    // 8 halves to 4 then 2; 6 halves to 3, which is odd, so the second call fails.
    EXPECT_EQ(Result<int>(8).and_then(half).and_then(half).value(), 2);
    const Result<int> odd = Result<int>(6).and_then(half).and_then(half);
    EXPECT_EQ(odd.error().message(), "odd");
    const Result<int> failed = failsWith(Error("first", ErrorKind::Budget));
    const Result<int> skipped = failed.and_then(half);
    EXPECT_TRUE(skipped.error().is(ErrorKind::Budget));
    // A default Result<void> holds success, so and_then calls the argument-less function.
    EXPECT_EQ(Result<void>().and_then([]() -> Result<int> { return 5; }).value(), 5);
}

}  // namespace
}  // namespace velk
