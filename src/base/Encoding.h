#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrel::inline base {

/// Lower-case hex digits.
std::string EncodeHex(std::string_view bytes);
/// Takes either case; empty when the text is not hex.
std::optional<std::string> DecodeHex(std::string_view text);

enum class Base64 {
    /// "+" and "/", padded with "=".
    Standard,
    /// "-" and "_", not padded.
    UrlSafe,
};

std::string EncodeBase64(std::string_view bytes, Base64 form = Base64::Standard);
/// Empty when the text is not in exactly that form.
std::optional<std::string> DecodeBase64(std::string_view text, Base64 form = Base64::Standard);

}  // namespace tovrel::inline base
