// Errors as values for the engine core, which builds without exceptions.
//
// A fallible function returns Result<T>; a caller propagates a failure with
// TRY(expr), which yields the value on success and returns the error early
// otherwise. MUST(expr) is for calls that can only fail through a programming
// mistake: it stops the program instead of propagating.
//
// An error carries a kind besides its text, so callers that treat some
// failures differently (a file still to be read, a budget that ran out) test
// the kind, never the wording of the message.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace velk {

enum class ErrorKind : std::uint8_t {
    Failed,         // the operation failed; the message says why
    Pending,        // a file is not read yet (pendingPath()); ask again once it is provided
    Budget,         // a step budget ran out
    Exit,           // the scripts asked the program to end
    MissingField,   // the value has no field of that name
};

// A failure: the system's fixed message text, character for character, and its kind.
class [[nodiscard]] Error {
public:
    explicit Error(std::string message, ErrorKind kind = ErrorKind::Failed)
        : message_(std::move(message)), kind_(kind) {}

    // A lookup that cannot go on until the file at `path` (a normalised game
    // path or a catalogue path, as the failing room names its files) is read.
    static Error pending(std::string path, std::string message) {
        Error error(std::move(message), ErrorKind::Pending);
        error.pendingPaths_.push_back(std::move(path));
        return error;
    }

    const std::string& message() const { return message_; }
    ErrorKind kind() const { return kind_; }
    bool is(ErrorKind kind) const { return kind_ == kind; }
    bool isPending() const { return kind_ == ErrorKind::Pending; }
    // The files a pending error waits for, the first one first; none for
    // every other kind.
    const std::vector<std::string>& pendingPaths() const { return pendingPaths_; }
    const std::string& pendingPath() const {
        static const std::string none;
        return pendingPaths_.empty() ? none : pendingPaths_.front();
    }
    // A lookup that went on past a file it waits for gathers what its other
    // parts wait for too, so that the files are read side by side.
    void addPendingPaths(const Error& other) {
        for (const std::string& path : other.pendingPaths_) {
            if (std::find(pendingPaths_.begin(), pendingPaths_.end(), path) == pendingPaths_.end()) {
                pendingPaths_.push_back(path);
            }
        }
    }

    // The same failure seen from an outer context ("{prefix}{message}"), of the same kind.
    Error prefixed(std::string_view prefix) const {
        Error error = *this;
        error.message_.insert(0, prefix);
        return error;
    }

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::string message_;
    std::vector<std::string> pendingPaths_;
    ErrorKind kind_;
};

// A value or the error that prevented it. Must be looked at: ignoring a
// Result ignores a failure.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using Base = std::expected<T, Error>;
    using Base::Base;
    Result() = default;
    Result(const Base& other) : Base(other) {}
    Result(Base&& other) : Base(std::move(other)) {}

    // std::expected's and_then wants its function to give a std::expected
    // back; these take functions that give a Result (or any expected).
    template <typename F>
    auto and_then(F&& next) && {
        return chain(std::forward<F>(next), std::move(*this));
    }
    template <typename F>
    auto and_then(F&& next) const& {
        return chain(std::forward<F>(next), *this);
    }

private:
    template <typename F, typename Self>
    static auto chain(F&& next, Self&& self) {
        if constexpr (std::is_void_v<T>) {
            using Next = std::remove_cvref_t<std::invoke_result_t<F>>;
            if (!self.has_value()) return Next(std::unexpected<Error>(std::forward<Self>(self).error()));
            return Next(std::invoke(std::forward<F>(next)));
        } else {
            using Next = std::remove_cvref_t<std::invoke_result_t<F, decltype(*std::forward<Self>(self))>>;
            if (!self.has_value()) return Next(std::unexpected<Error>(std::forward<Self>(self).error()));
            return Next(std::invoke(std::forward<F>(next), *std::forward<Self>(self)));
        }
    }
};

// Shorthand for `return fail("...")` in a function returning any Result<T>.
inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Failed) {
    return std::unexpected<Error>(Error(std::move(message), kind));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }
// Shorthand for a pending failure (see Error::pending).
inline std::unexpected<Error> pending(std::string path, std::string message) {
    return std::unexpected<Error>(Error::pending(std::move(path), std::move(message)));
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
