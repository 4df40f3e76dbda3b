/*
 * Reads a `Content-Disposition` header from left to right and picks the file name out of its
 * parameters. The helpers share one cursor: each takes the remaining text by reference and cuts
 * off what it has read. An error in any parameter discards the whole header, even if a name was
 * already found.
 */
#include "http/ContentDisposition.h"

#include <map>
#include <optional>

#include "base/Text.h"
#include "http/Escape.h"

namespace tovrel::http {

namespace {

// The apostrophe, percent sign and asterisk are not among these, so `filename*` and a value such
// as UTF-8''b.txt are each read as one token.
constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?= \t";

// Blanks are dropped on both sides of the mark, and also when the mark is absent.
bool Skip(std::string_view& text, char mark) {
    text = TrimSpace(text);
    const bool found = text.starts_with(mark);
    text = TrimSpace(text.substr(found ? 1 : 0));
    return found;
}

std::string_view TakeToken(std::string_view& text) {
    const std::string_view token = text.substr(0, text.find_first_of(kSeparators));
    text.remove_prefix(token.size());
    return token;
}

std::optional<std::string> TakeValue(std::string_view& text) {
    if (!text.starts_with('"')) {
        return std::string(TakeToken(text));
    }
    std::string value;
    for (std::size_t at = 1; at < text.size(); ++at) {
        if (text[at] == '"') {
            text.remove_prefix(at + 1);
            return value;
        }
        // Some servers send Windows paths unescaped, so a backslash escapes only what needs it.
        if (text[at] == '\\' && at + 1 < text.size() && Contains(kSeparators, text.substr(at + 1, 1))) {
            ++at;
        }
        value += text[at];
    }
    // The closing quote never came.
    return std::nullopt;
}

/// charset'language'escaped-text (RFC 8187).
std::optional<std::string> DecodeExtended(std::string_view value) {
    const auto parts = Split(value, "'");
    // A further apostrophe in the text makes four parts, which is refused, and the caller then
    // falls back to the plain name.
    if (parts.size() != 3 || !(EqualIgnoringCase(parts[0], "utf-8") || EqualIgnoringCase(parts[0], "us-ascii"))) {
        return std::nullopt;
    }
    return Unescape(parts[2]);
}

}  // namespace

std::string SuggestedFileName(std::string_view contentDisposition) {
    std::string_view rest = TrimSpace(contentDisposition);
    if (TakeToken(rest).empty()) {
        return {};
    }
    std::map<std::string, std::string> parameters;
    // A semicolon at the very end is accepted, as nothing has to follow it.
    while (Skip(rest, ';') && !rest.empty()) {
        const std::string name = ToLower(TakeToken(rest));
        const auto value = Skip(rest, '=') ? TakeValue(rest) : std::nullopt;
        if (!value) {
            return {};
        }
        // `emplace` keeps the first of several parameters with the same name.
        parameters.emplace(name, *value);
    }
    // Text left over means the loop stopped at something other than a semicolon. Otherwise the
    // extended name wins: with both filename="a.txt" and filename*=UTF-8''b.txt the result is
    // b.txt.
    return rest.empty() ? DecodeExtended(parameters["filename*"]).value_or(parameters["filename"]) : "";
}

}  // namespace tovrel::http
