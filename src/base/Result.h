#pragma once

#include <string>
#include <tuple>
#include <utility>

#include <tl/expected.hpp>

#include "base/Error.h"

namespace tovrel::inline base {

/// A value or an error. Discarding one is a compile error; `std::ignore = …` says that it is meant.
template <typename T>
class [[nodiscard]] Result : public tl::expected<T, Error> {
public:
    using tl::expected<T, Error>::expected;
};

/// Makes a failed `Result` of any type: `return Fail("Negative seek");`
inline tl::unexpected<Error> Fail(Error error) {
    return tl::unexpected<Error>(std::move(error));
}

inline tl::unexpected<Error> Fail(std::string text, ErrorKind kind = ErrorKind::Other) {
    return Fail(Error(std::move(text), kind));
}

}  // namespace tovrel::inline base

/// Returns the error of a failed result from the enclosing function.
#define TRY(...)                                                 \
    do {                                                         \
        if (const auto& tryResult = (__VA_ARGS__); !tryResult) { \
            return ::tovrel::Fail(tryResult.error());            \
        }                                                        \
    } while (false)

/// Like `TRY`, and moves the value into a declaration or variable: `TRY_ASSIGN(auto file, File::Open(path));`
#define TRY_ASSIGN(target, ...) TOVREL_TRY_ASSIGN(TOVREL_JOIN(tryResult, __COUNTER__), target, __VA_ARGS__)

#define TOVREL_TRY_ASSIGN(result, target, ...) \
    auto result = (__VA_ARGS__);               \
    if (!result) {                             \
        return ::tovrel::Fail(result.error()); \
    }                                          \
    target = std::move(*result)

#define TOVREL_JOIN(a, b) TOVREL_JOIN_EXPANDED(a, b)
#define TOVREL_JOIN_EXPANDED(a, b) a##b
