// Errors as values for the engine core, which builds without exceptions.
//
// A fallible function returns Result<T>; a caller propagates a failure with
// TRY(expr), which yields the value on success and returns the error early
// otherwise. MUST(expr) is for calls that can only fail through a programming
// mistake: it stops the program instead of propagating.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <utility>

namespace velk {

// A failure: the system's fixed message text, character for character.
class Error {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}

    const std::string& message() const { return message_; }

    // The same failure seen from an outer context ("{prefix}{message}").
    Error prefixed(std::string_view prefix) const {
        std::string text(prefix);
        text += message_;
        return Error(std::move(text));
    }

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::string message_;
};

template <typename T>
using Result = std::expected<T, Error>;

// Shorthand for `return fail("...")` in a function returning any Result<T>.
inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}

namespace detail {
template <typename T>
T takeValue(std::expected<T, Error>&& result) { return std::move(*result); }
inline void takeValue(std::expected<void, Error>&&) {}

[[noreturn]] inline void mustFailed(const Error& error, const char* expression) {
    std::fprintf(stderr, "MUST(%s) failed: %s\n", expression, error.message().c_str());
    std::abort();
}
}  // namespace detail

}  // namespace velk

// Evaluates a Result; on failure returns its error from the enclosing function.
#define TRY(...)                                                                   \
    ({                                                                             \
        auto velkTryResult_ = (__VA_ARGS__);                                       \
        if (!velkTryResult_.has_value()) [[unlikely]]                              \
            return std::unexpected<::velk::Error>(std::move(velkTryResult_).error()); \
        ::velk::detail::takeValue(std::move(velkTryResult_));                      \
    })

// Evaluates a Result that cannot fail unless the program itself is wrong.
#define MUST(...)                                                                  \
    ({                                                                             \
        auto velkMustResult_ = (__VA_ARGS__);                                      \
        if (!velkMustResult_.has_value()) [[unlikely]]                             \
            ::velk::detail::mustFailed(velkMustResult_.error(), #__VA_ARGS__);     \
        ::velk::detail::takeValue(std::move(velkMustResult_));                     \
    })
