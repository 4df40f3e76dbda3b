#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tovrel::http {

/// The bytes from `from` up to, not including, `to`.
struct ByteRange {
    std::int64_t length() const { return to - from; }

    std::int64_t from = 0;
    std::int64_t to = 0;
};

/// The ranges that a `Range` header selects from `size` bytes: none when the whole content is to be sent, and no list
/// at all when the header is malformed or cannot be satisfied.
std::optional<std::vector<ByteRange>> SelectRanges(std::string_view header, std::int64_t size);

}  // namespace tovrel::http
