/*
 * Relates times to peaks and pixels for the waveform, without any state.
 */
#include "native/waveform/WaveformScale.h"

#include <algorithm>
#include <cmath>

namespace tovrel::native {
namespace {

/// A seek to the very end would show nothing.
constexpr double kEndMargin = 0.05;

}  // namespace

int loudestPeak(const QByteArray& peaks, double start, double rate, double from, double to) {
    if (!std::isfinite(start) || !std::isfinite(rate) || !(rate > 0)) {
        return 0;
    }
    const qsizetype count = peaks.size() / 2;
    // Rounded outwards and cut to the data, so a stretch narrower than one peak still finds one:
    // at 50 peaks a second from 0, the times 1.01 to 1.05 cover the peaks 50, 51 and 52.
    const double first = std::max(0.0, std::floor((from - start) * rate));
    const double last = std::min<double>(count, std::ceil((to - start) * rate));
    if (!(first < last)) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(peaks.constData());
    int loudest = 0;
    for (auto index = static_cast<qsizetype>(first); index < static_cast<qsizetype>(last); ++index) {
        // Put together from single bytes, so the result does not depend on the machine's byte
        // order.
        loudest = std::max(loudest, bytes[2 * index] | bytes[2 * index + 1] << 8);
    }
    return loudest;
}

double waveformTime(double origin, double x, double width, double duration) {
    return std::max(0.0, std::min(duration - kEndMargin, origin + kWaveformSpan * x / std::max(width, 1.0)));
}

}  // namespace tovrel::native
