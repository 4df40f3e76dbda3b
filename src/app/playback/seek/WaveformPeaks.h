#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrel::app {

/// Reduces 8000 Hz mono samples, as they arrive, to the largest absolute one of every 20 ms. Samples and peaks are
/// 16-bit little-endian.
class WaveformPeaks {
public:
    static constexpr int kPerSecond = 50;
    /// The peaks of a minute; further samples are ignored.
    static constexpr std::size_t kMaxBytes = 60 * kPerSecond * 2;

    void Take(std::string_view bytes);
    /// The peaks, with one for a last, short stretch.
    std::string Finish();

private:
    void Reduce();

    std::string stretch_;
    std::string peaks_;
};

}  // namespace tovrel::app
