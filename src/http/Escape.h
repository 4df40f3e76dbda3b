#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tovrel::http {

/// Percent-encodes every byte but letters, digits, "-._~" and those in `keep`.
std::string Escape(std::string_view text, std::string_view keep = {});
/// Empty when a "%" is not followed by two hex digits.
std::optional<std::string> Unescape(std::string_view text);

/// For a whole path: its slashes stay.
std::string EscapePath(std::string_view path);
/// For a key or a value of a query: a space becomes "+".
std::string EscapeQuery(std::string_view text);
std::optional<std::string> UnescapeQuery(std::string_view text);

using Query = std::map<std::string, std::string>;

/// "a=1&b=2", in the order of the keys.
std::string EncodeQuery(const Query& query);
/// Skips malformed pairs. Of repeated keys the first one counts.
Query ParseQuery(std::string_view text);

}  // namespace tovrel::http
