#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Texts are UTF-8 but may hold any bytes. A returned view points into the argument.
namespace tovrel::inline base {

inline bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != text.npos;
}

/// Without leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view text);
/// Without the leading and trailing bytes that are in `set`.
std::string_view Trim(std::string_view text, std::string_view set);
std::string_view TrimPrefix(std::string_view text, std::string_view prefix);
std::string_view TrimSuffix(std::string_view text, std::string_view suffix);

/// The parts before and after the first separator; empty when there is none.
std::optional<std::pair<std::string_view, std::string_view>> Cut(std::string_view text, std::string_view separator);
/// Every part, empty ones too: always one more than there are separators.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator);
/// The runs of text between Unicode white space.
std::vector<std::string_view> Fields(std::string_view text);
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

template <typename Texts>
std::string JoinTexts(const Texts& texts, std::string_view separator) {
    std::string joined;
    std::string_view before;
    for (const auto& text : texts) {
        joined.append(before).append(text);
        before = separator;
    }
    return joined;
}

/// Unicode case mapping, independent of the locale. Invalid bytes are kept.
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
bool EqualIgnoringCase(std::string_view a, std::string_view b);
/// Normalisation form C. A text that is not valid UTF-8 is returned as it is.
std::string ToComposedForm(std::string_view text);

bool IsValidUtf8(std::string_view text);
/// With U+FFFD in place of each invalid byte. This is the form in which a text crosses the bridge.
std::string ToValidUtf8(std::string_view text);
bool HasControlCharacter(std::string_view text);
/// At most the first `count` characters.
std::string_view FirstCharacters(std::string_view text, std::size_t count);

}  // namespace tovrel::inline base
