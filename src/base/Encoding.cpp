#include "base/Encoding.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include <openssl/evp.h>

namespace tovrel::inline base {

namespace {

constexpr std::string_view kStandardDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned char* Unsigned(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

/// Turns standard digits into URL-safe ones and the other way round.
void SwapAlphabets(std::string& text) {
    constexpr std::string_view kFrom = "+/-_";
    constexpr std::string_view kTo = "-_+/";
    for (char& digit : text) {
        if (const auto index = kFrom.find(digit); index != kFrom.npos) {
            digit = kTo[index];
        }
    }
}

}  // namespace

std::string EncodeHex(std::string_view bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xf];
    }
    return text;
}

std::optional<std::string> DecodeHex(std::string_view text) {
    std::string bytes;
    for (; text.size() >= 2; text.remove_prefix(2)) {
        unsigned char byte = 0;
        if (std::from_chars(text.data(), text.data() + 2, byte, 16).ptr != text.data() + 2) {
            return std::nullopt;
        }
        bytes += static_cast<char>(byte);
    }
    return text.empty() ? std::optional(bytes) : std::nullopt;
}

std::string EncodeBase64(std::string_view bytes, Base64 form) {
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    EVP_EncodeBlock(Unsigned(text), reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    if (form == Base64::UrlSafe) {
        SwapAlphabets(text);
        std::erase(text, '=');
    }
    return text;
}

std::optional<std::string> DecodeBase64(std::string_view text, Base64 form) {
    std::string standard(text);
    if (form == Base64::UrlSafe) {
        if (text.ends_with('=')) {
            return std::nullopt;
        }
        SwapAlphabets(standard);
        standard.append((4 - text.size() % 4) % 4, '=');
    }

    // OpenSSL skips white space, takes "=" anywhere and counts the padding as bytes.
    const std::size_t digits = std::min(standard.find_first_not_of(kStandardDigits), standard.size());
    const std::size_t padding = standard.size() - digits;
    if (standard.size() % 4 != 0 || standard.size() > INT_MAX || padding > 2 ||
        standard.find_first_not_of('=', digits) != standard.npos) {
        return std::nullopt;
    }
    std::string bytes(standard.size() / 4 * 3, '\0');
    if (EVP_DecodeBlock(Unsigned(bytes), Unsigned(standard), static_cast<int>(standard.size())) < 0) {
        return std::nullopt;
    }
    bytes.resize(bytes.size() - padding);
    return bytes;
}

}  // namespace tovrel::inline base
