#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrel::http {

/// Unix seconds, from any of HTTP's three date forms.
std::optional<std::int64_t> ParseDate(std::string_view text);
/// The preferred form: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string FormatDate(std::int64_t unixSeconds);

}  // namespace tovrel::http
