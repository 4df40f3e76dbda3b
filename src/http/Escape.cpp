/*
 * Percent-encodes bytes and decodes them again, and converts between a query string and a sorted
 * map. The query functions wrap Escape and Unescape and handle the plus sign as a step of its own.
 * A malformed escape comes back as an empty optional, for which ParseQuery drops just that pair.
 */
#include "http/Escape.h"

#include <vector>

#include <fmt/core.h>

#include "base/Encoding.h"
#include "base/Text.h"

namespace tovrel::http {

namespace {

bool IsUnreserved(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string Escape(std::string_view text, std::string_view keep) {
    std::string escaped;
    for (const char byte : text) {
        if (IsUnreserved(byte) || keep.find(byte) != keep.npos) {
            escaped += byte;
        } else {
            // Where char is signed, a byte from 0x80 up would format as a negative number without
            // the cast; 0xC3 gives "%C3".
            escaped += fmt::format("%{:02X}", static_cast<unsigned char>(byte));
        }
    }
    return escaped;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string plain;
    while (const auto parts = Cut(text, "%")) {
        const auto byte = DecodeHex(parts->second.substr(0, 2));
        // A "%" at the very end leaves nothing to decode, and substr(2) below would throw on so
        // short a rest.
        if (!byte || byte->empty()) {
            return std::nullopt;
        }
        plain.append(parts->first).append(*byte);
        // Decoded bytes are not scanned again: "%2541" becomes "%41", not "A".
        text = parts->second.substr(2);
    }
    return plain.append(text);
}

std::string EscapePath(std::string_view path) {
    return Escape(path, "/$&+,:;=@");
}

std::string EscapeQuery(std::string_view text) {
    // A literal plus is "%2B" by the time spaces are replaced, so "a b+c" gives "a+b%2Bc".
    return ReplaceAll(Escape(text, " "), " ", "+");
}

std::optional<std::string> UnescapeQuery(std::string_view text) {
    // Pluses go first, since one decoded from "%2B" must stay a plus.
    return Unescape(ReplaceAll(text, "+", " "));
}

std::string EncodeQuery(const Query& query) {
    std::vector<std::string> pairs;
    for (const auto& [key, value] : query) {
        pairs.push_back(EscapeQuery(key) + "=" + EscapeQuery(value));
    }
    return JoinTexts(pairs, "&");
}

Query ParseQuery(std::string_view text) {
    Query query;
    for (const std::string_view pair : Split(text, "&")) {
        const auto parts = Cut(pair, "=").value_or(std::pair(pair, std::string_view()));
        const auto key = UnescapeQuery(parts.first);
        const auto value = UnescapeQuery(parts.second);
        if (!pair.empty() && key && value) {
            query.emplace(*key, *value);
        }
    }
    return query;
}

}  // namespace tovrel::http
