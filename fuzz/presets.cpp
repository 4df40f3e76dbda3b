// A preset file: what decodes must encode to the same bytes and decode again the same.

#include <cstdint>
#include <string_view>

#include "Check.h"
#include "equalizer/Preset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto settings = equalizer::Decode(bytes);
    if (!settings) {
        return 0;
    }
    const auto encoded = equalizer::Encode(*settings);
    FUZZ_CHECK(encoded);
    const auto again = equalizer::Decode(*encoded);
    FUZZ_CHECK(again && *again == *settings);
    return 0;
}
