// A Range header against a size that the first eight bytes give.

#include <cstdint>
#include <string_view>

#include "Check.h"
#include "base/ByteReader.h"
#include "http/ByteRange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ByteReader reader(input);
    // The shift clears the top bit, so the length is never negative as a signed number: eight
    // bytes of 0xFF give the largest int64.
    const auto length = static_cast<std::int64_t>(reader.BigEndian<std::uint64_t>() >> 1);
    const auto ranges = http::SelectRanges(input.substr(size - reader.remaining()), length);
    if (ranges) {
        for (const http::ByteRange& range : *ranges) {
            // `to` is exclusive, so a length of 0 admits no range at all.
            FUZZ_CHECK(range.from >= 0 && range.from < range.to && range.to <= length);
        }
    }
    return 0;
}
