/*
 * Computes the curve that the equalizer's points produce, in dB over frequency. Each point becomes
 * a second-order filter, whose gain is evaluated at the curve's sample frequencies and added to
 * the total. The sample rate is first made usable, and the same rate then sets the filters, the
 * evaluation and the upper end of the curve.
 */
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "equalizer/Settings.h"

namespace tovrel::equalizer {

namespace {

/// -120 dB, so that the centre of a notch stays a finite number.
constexpr double kPowerFloor = 1e-12;

/// The transfer function (b0 + b1/z + b2/z²) / (a0 + a1/z + a2/z²).
struct Biquad {
    double b0, b1, b2;
    double a0, a1, a2;
};

// In radians per sample: 1000 Hz at 48000 Hz gives about 0.131.
double AngularFrequency(double frequency, double sampleRate) {
    return 2 * std::numbers::pi * frequency / sampleRate;
}

/// The formulas of Robert Bristow-Johnson's Audio EQ Cookbook, in its notation; the shelves too take a Q.
Biquad coefficients(const Point& point, double sampleRate) {
    // A point above the highest frequency for this rate is moved down to it, so a setting made for
    // a higher rate still gives a filter.
    const double w0 = AngularFrequency(std::min(point.frequency, MaxFrequency(sampleRate)), sampleRate);
    const double cosine = std::cos(w0);
    const double alpha = std::sin(w0) / (2 * point.q);
    // Divided by 40 because the gain at a bell's centre is A squared. For 12 dB, A is about 1.995
    // and its square 3.98, which is 12 dB.
    const double A = std::pow(10, point.gain / 40);
    const double shelf = 2 * std::sqrt(A) * alpha;

    switch (point.kind) {
        case Kind::Bell: return {1 + alpha * A, -2 * cosine, 1 - alpha * A, 1 + alpha / A, -2 * cosine, 1 - alpha / A};
        case Kind::LowShelf:
            return {.b0 = A * ((A + 1) - (A - 1) * cosine + shelf),
                    .b1 = 2 * A * ((A - 1) - (A + 1) * cosine),
                    .b2 = A * ((A + 1) - (A - 1) * cosine - shelf),
                    .a0 = (A + 1) + (A - 1) * cosine + shelf,
                    .a1 = -2 * ((A - 1) + (A + 1) * cosine),
                    .a2 = (A + 1) + (A - 1) * cosine - shelf};
        case Kind::HighShelf:
            return {.b0 = A * ((A + 1) + (A - 1) * cosine + shelf),
                    .b1 = -2 * A * ((A - 1) + (A + 1) * cosine),
                    .b2 = A * ((A + 1) + (A - 1) * cosine - shelf),
                    .a0 = (A + 1) - (A - 1) * cosine + shelf,
                    .a1 = 2 * ((A - 1) - (A + 1) * cosine),
                    .a2 = (A + 1) - (A - 1) * cosine - shelf};
        case Kind::Notch: return {1, -2 * cosine, 1, 1 + alpha, -2 * cosine, 1 - alpha};
        case Kind::HighPass:
            return {(1 + cosine) / 2, -(1 + cosine), (1 + cosine) / 2, 1 + alpha, -2 * cosine, 1 - alpha};
        case Kind::LowPass: return {(1 - cosine) / 2, 1 - cosine, (1 - cosine) / 2, 1 + alpha, -2 * cosine, 1 - alpha};
        case Kind::Unknown: break;
    }
    // Passes the signal unchanged, so a point of unknown kind adds 0 dB everywhere.
    return {.b0 = 1, .a0 = 1};
}

/// The filter's gain at that frequency, in dB.
double response(double frequency, double sampleRate, const Biquad& filter) {
    const std::complex<double> delay = std::polar(1.0, -AngularFrequency(frequency, sampleRate));
    const std::complex<double> numerator = filter.b0 + (filter.b1 + filter.b2 * delay) * delay;
    const std::complex<double> denominator = filter.a0 + (filter.a1 + filter.a2 * delay) * delay;
    // `std::norm` is the squared magnitude, hence the factor 10 and not 20.
    return 10 * std::log10(std::max(kPowerFloor, std::norm(numerator) / std::norm(denominator)));
}

}  // namespace

// Samples are evenly spaced in pitch, each a fixed ratio above the last. Dividing by `kSamples -
// 1` puts the first exactly on the low end and the last on `maximumFrequency`.
double Curve::FrequencyAt(std::size_t sample) const {
    const double position = static_cast<double>(sample) / (kSamples - 1);
    return kFrequencyRange.low * std::pow(maximumFrequency / kFrequencyRange.low, position);
}

Curve Settings::Curve(double sampleRate) const {
    const double rate = UsableSampleRate(sampleRate);
    // The total starts at the preamp, so without points the curve is flat at that level.
    equalizer::Curve curve{.total = std::vector(Curve::kSamples, preamp), .maximumFrequency = MaxFrequency(rate)};
    for (const Point& point : points) {
        const Biquad filter = coefficients(point, rate);
        std::vector<double>& band = curve.bands.emplace_back(Curve::kSamples);
        for (std::size_t sample = 0; sample < Curve::kSamples; ++sample) {
            band[sample] = response(curve.FrequencyAt(sample), rate, filter);
            // Filters in series multiply, so their dB add: a preamp of -3 with bands of +6 and -2
            // gives +1.
            curve.total[sample] += band[sample];
        }
    }
    return curve;
}

}  // namespace tovrel::equalizer
