/*
 * Turns equalizer settings into an FFmpeg filter chain joined by commas: the preamp first, as a
 * volume filter, then one filter for each band that has an effect, in the order of the points.
 */
#include <algorithm>

#include <fmt/core.h>

#include "base/Text.h"
#include "equalizer/Settings.h"

namespace tovrel::equalizer {

namespace {

/// FFmpeg's filters, in the order of `Kind`.
constexpr std::string_view kFilterNames[] = {"equalizer", "lowshelf", "highshelf", "bandreject", "highpass", "lowpass"};

std::string BandFilter(const Point& point, double sampleRate) {
    // The frequency is lowered to what the rate can carry: at 44100 Hz, 20000 becomes 0.45 * 44100
    // = 19845.
    const std::string filter = fmt::format("{}=f={:.9f}:t=q:w={:.9f}:r=f64", kFilterNames[static_cast<int>(point.kind)],
                                           std::min(point.frequency, MaxFrequency(sampleRate)), point.q);
    return UsesGain(point.kind) ? fmt::format("{}:g={:.9f}", filter, point.gain) : filter;
}

}  // namespace

std::string Settings::Filter(double sampleRate) const {
    if (!enabled || !Validate()) {
        return {};
    }
    std::vector<std::string> chain;
    if (preamp != 0) {
        chain.push_back(fmt::format("volume={:.9f}dB:precision=double", preamp));
    }
    for (const Point& point : points) {
        // A bell or shelf at 0 dB is left out; the other kinds cut whatever their gain says.
        if (!UsesGain(point.kind) || point.gain != 0) {
            chain.push_back(BandFilter(point, sampleRate));
        }
    }
    return JoinTexts(chain, ",");
}

}  // namespace tovrel::equalizer
