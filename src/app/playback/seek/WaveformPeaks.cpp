/*
 * Collects incoming bytes into stretches of 160 samples and keeps one peak for each.
 */
#include "app/playback/seek/WaveformPeaks.h"

#include <algorithm>
#include <cstdlib>

#include "base/ByteReader.h"

namespace tovrel::app {

namespace {

constexpr std::size_t kStretchBytes = 160 * sizeof(std::int16_t);

}  // namespace

// Input may be cut anywhere, even inside a sample: 500 bytes complete one stretch of 320 and leave
// 180 waiting.
void WaveformPeaks::Take(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::string_view part = bytes.substr(0, kStretchBytes - stretch_.size());
        stretch_ += part;
        bytes.remove_prefix(part.size());
        if (stretch_.size() == kStretchBytes) {
            Reduce();
        }
    }
}

std::string WaveformPeaks::Finish() {
    if (!stretch_.empty()) {
        Reduce();
    }
    return std::move(peaks_);
}

void WaveformPeaks::Reduce() {
    int peak = 0;
    for (ByteReader samples(stretch_); samples.remaining() >= sizeof(std::int16_t);) {
        // The absolute value is taken as an `int`, so -32768 gives 32768, which still fits the two
        // bytes when they are read as unsigned.
        peak = std::max(peak, std::abs(static_cast<std::int16_t>(samples.LittleEndian<std::uint16_t>())));
    }
    if (peaks_.size() < kMaxBytes) {
        peaks_ += static_cast<char>(peak & 0xff);
        peaks_ += static_cast<char>(peak >> 8);
    }
    stretch_.clear();
}

}  // namespace tovrel::app
