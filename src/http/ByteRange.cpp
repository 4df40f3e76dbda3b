/*
 * Turns a `Range` header into half-open byte ranges that lie inside the content. `SelectRanges`
 * splits the list, `ParseRange` reads each element and cuts it to the size, and `ParsePosition`
 * reads each bound. An empty list and a missing list mean different things, so callers must test
 * the optional before the vector.
 */
#include "http/ByteRange.h"

#include <algorithm>
#include <limits>

#include "base/Number.h"
#include "base/Text.h"

namespace tovrel::http {

namespace {

constexpr std::string_view kUnit = "bytes=";
constexpr std::string_view kBlanks = " \t";

/// A number too large to hold lies past the end of any content.
std::optional<std::int64_t> ParsePosition(std::string_view text) {
    text = Trim(text, kBlanks);
    if (text.empty() || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    return ParseNumber<std::int64_t>(text).value_or(std::numeric_limits<std::int64_t>::max());
}

/// Cut to the content, so that a range outside it has no positive length. Empty when malformed.
std::optional<ByteRange> ParseRange(std::string_view text, std::int64_t size) {
    // For 1000 bytes, "500-" and "-500" both give {500, 1000}, and "900-5000" gives {900, 1000}.
    // "2000-" gives {2000, 1000}, whose negative length marks it as well-formed but outside the
    // content.
    const auto bounds = Cut(text, "-");
    if (!bounds) {
        return std::nullopt;
    }
    const auto first = ParsePosition(bounds->first);
    const auto last = ParsePosition(bounds->second);
    if (bounds->first.empty() && last) {
        return ByteRange{size - std::min(*last, size), size};
    }
    if (first && bounds->second.empty()) {
        return ByteRange{*first, size};
    }
    if (first && last && *first <= *last) {
        // The cut comes before the + 1, because an end too large to hold is the largest integer
        // and adding to it would overflow.
        return ByteRange{*first, std::min(*last, size - 1) + 1};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<ByteRange>> SelectRanges(std::string_view header, std::int64_t size) {
    const std::vector<ByteRange> whole;
    // A unit other than bytes is ignored rather than refused, and empty content is answered whole
    // because no range could select anything of it.
    if (!header.starts_with(kUnit) || size == 0) {
        return whole;
    }
    std::vector<ByteRange> ranges;
    std::int64_t unselected = size;
    for (std::string_view element : Split(header.substr(kUnit.size()), ",")) {
        element = Trim(element, kBlanks);
        if (element.empty()) {
            continue;
        }
        const auto range = ParseRange(element, size);
        if (!range) {
            return std::nullopt;
        }
        // Overlapping ranges must not multiply the answer.
        if (range->length() > unselected) {
            return whole;
        }
        if (range->length() > 0) {
            unselected -= range->length();
            ranges.push_back(*range);
        }
    }
    // Well-formed ranges that all lie outside the content end here with no list, as does a header
    // that names no range.
    return ranges.empty() ? std::nullopt : std::optional(std::move(ranges));
}

}  // namespace tovrel::http
