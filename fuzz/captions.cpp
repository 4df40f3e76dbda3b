// A WebVTT text cut into the cues of one segment; the first bytes give the segment and whether the text is whole.

#include <cstdint>
#include <string>
#include <string_view>

#include "Check.h"
#include "delivery/Hls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    if (size < 3) {
        return 0;
    }
    const double from = data[0];
    const double to = from + data[1];
    const bool complete = data[2] % 2 == 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::string segment = delivery::SegmentVtt(text, complete, from, to);
    FUZZ_CHECK(segment.starts_with("WEBVTT\n"));
    // What one segment holds is already cut to it.
    FUZZ_CHECK(delivery::SegmentVtt(segment, true, from, to) == segment);
    const double time = delivery::VttTime(text);
    FUZZ_CHECK(time == -1 || time >= 0);
    return 0;
}
