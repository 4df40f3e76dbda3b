#pragma once

#include <source_location>
#include <string>
#include <type_traits>

#include "base/Result.h"

namespace tovrel::inline support {

/// Ends the running test or benchmark as failed, by an exception that names the place.
[[noreturn]] void Abort(const std::string& reason, std::source_location where = std::source_location::current());

/// The value of a result that has to succeed.
template <typename T>
T Must(Result<T> result, std::source_location where = std::source_location::current()) {
    if (!result) {
        Abort(result.error().text(), where);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

/// The text of a result's error; "(no error)" when it succeeded.
template <typename T>
std::string ErrorText(const Result<T>& result) {
    return result ? "(no error)" : result.error().text();
}

}  // namespace tovrel::inline support
