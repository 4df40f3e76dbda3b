#include "base/Text.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <utf8proc.h>

namespace tovrel::inline base {

namespace {

struct Character {
    static constexpr utf8proc_int32_t kInvalid = -1;

    utf8proc_int32_t code;
    std::string_view bytes;
};

const utf8proc_uint8_t* Unsigned(std::string_view text) {
    return reinterpret_cast<const utf8proc_uint8_t*>(text.data());
}

/// Takes one character, or one invalid byte, off the front of a non-empty text.
Character TakeCharacter(std::string_view& text) {
    utf8proc_int32_t code = *Unsigned(text);
    const utf8proc_ssize_t length = code < 0x80 ? 1 : utf8proc_iterate(Unsigned(text), std::ssize(text), &code);
    const Character taken =
        length > 0 ? Character{code, text.substr(0, length)} : Character{Character::kInvalid, text.substr(0, 1)};
    text.remove_prefix(taken.bytes.size());
    return taken;
}

template <typename Predicate>
bool AnyCharacter(std::string_view text, Predicate matches) {
    while (!text.empty()) {
        if (matches(TakeCharacter(text).code)) {
            return true;
        }
    }
    return false;
}

bool IsSpace(utf8proc_int32_t code) {
    if (code < 0x80) {
        return code == ' ' || (code >= '\t' && code <= '\r');
    }
    const auto category = utf8proc_category(code);
    return code == 0x85 || category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
           category == UTF8PROC_CATEGORY_ZP;
}

std::string MapCase(std::string_view text, utf8proc_int32_t (*map)(utf8proc_int32_t)) {
    std::string mapped;
    mapped.reserve(text.size());
    while (!text.empty()) {
        const Character character = TakeCharacter(text);
        if (character.code == Character::kInvalid) {
            mapped.append(character.bytes);
        } else {
            utf8proc_uint8_t bytes[4];
            const auto length = utf8proc_encode_char(map(character.code), bytes);
            mapped.append(reinterpret_cast<const char*>(bytes), length);
        }
    }
    return mapped;
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
    const char* begin = nullptr;
    const char* end = nullptr;
    for (std::string_view rest = text; !rest.empty();) {
        if (const Character character = TakeCharacter(rest); !IsSpace(character.code)) {
            begin = begin ? begin : character.bytes.data();
            end = rest.data();
        }
    }
    return begin ? std::string_view(begin, end) : text.substr(0, 0);
}

std::string_view Trim(std::string_view text, std::string_view set) {
    text.remove_prefix(std::min(text.find_first_not_of(set), text.size()));
    return text.substr(0, text.find_last_not_of(set) + 1);
}

std::string_view TrimPrefix(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

std::string_view TrimSuffix(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

std::optional<std::pair<std::string_view, std::string_view>> Cut(std::string_view text, std::string_view separator) {
    const auto found = text.find(separator);
    if (found == text.npos || separator.empty()) {
        return std::nullopt;
    }
    return std::pair(text.substr(0, found), text.substr(found + separator.size()));
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    while (const auto cut = Cut(text, separator)) {
        parts.push_back(cut->first);
        text = cut->second;
    }
    parts.push_back(text);
    return parts;
}

std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (bool inField = false; !text.empty();) {
        const Character character = TakeCharacter(text);
        if (IsSpace(character.code)) {
            inField = false;
        } else if (std::exchange(inField, true)) {
            fields.back() = std::string_view(fields.back().data(), text.data());
        } else {
            fields.push_back(character.bytes);
        }
    }
    return fields;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    return JoinTexts(Split(text, from), to);
}

std::string ToLower(std::string_view text) {
    return MapCase(text, utf8proc_tolower);
}

std::string ToUpper(std::string_view text) {
    return MapCase(text, utf8proc_toupper);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return ToLower(a) == ToLower(b);
}

std::string ToComposedForm(std::string_view text) {
    constexpr auto kOptions = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
    utf8proc_uint8_t* composed = nullptr;
    const auto length = utf8proc_map(Unsigned(text), std::ssize(text), &composed, kOptions);
    const std::unique_ptr<void, void (*)(void*)> owner(composed, std::free);
    return length < 0 ? std::string(text) : std::string(reinterpret_cast<const char*>(composed), length);
}

bool IsValidUtf8(std::string_view text) {
    return !AnyCharacter(text, [](auto code) { return code == Character::kInvalid; });
}

std::string ToValidUtf8(std::string_view text) {
    if (IsValidUtf8(text)) {
        return std::string(text);
    }
    std::string valid;
    while (!text.empty()) {
        const Character character = TakeCharacter(text);
        valid.append(character.code == Character::kInvalid ? "\uFFFD" : character.bytes);
    }
    return valid;
}

bool HasControlCharacter(std::string_view text) {
    return AnyCharacter(text, [](auto code) { return (code >= 0 && code < 0x20) || (code >= 0x7f && code < 0xa0); });
}

std::string_view FirstCharacters(std::string_view text, std::size_t count) {
    std::string_view rest = text;
    for (; count > 0 && !rest.empty(); --count) {
        TakeCharacter(rest);
    }
    return text.substr(0, text.size() - rest.size());
}

}  // namespace tovrel::inline base
