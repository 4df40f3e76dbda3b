#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"

namespace tovrel::equalizer {

/// The shape of a band. The values are the codes in preset files.
enum class Kind : std::uint8_t { Bell, LowShelf, HighShelf, Notch, HighPass, LowPass, Unknown };

/// The kind's name on the bridge, such as "low-shelf"; empty for `Unknown`.
std::string_view NameOf(Kind kind);
Kind KindNamed(std::string_view name);

constexpr bool UsesGain(Kind kind) {
    return kind == Kind::Bell || kind == Kind::LowShelf || kind == Kind::HighShelf;
}

/// The values that a parameter may take, bounds included.
struct Range {
    constexpr bool Holds(double value) const { return value >= low && value <= high; }

    double low;
    double high;
};

constexpr std::size_t kMaxPoints = 16;
constexpr Range kPreampRange{-24, 12};
constexpr Range kFrequencyRange{20, 20000};
constexpr Range kGainRange{-18, 18};
constexpr Range kQRange{0.15, 18};
constexpr double kDefaultSampleRate = 48000;

/// The rate itself when it is a plausible one, else `kDefaultSampleRate`.
double UsableSampleRate(double sampleRate);
/// The highest frequency at which a band is stable at that sample rate.
double MaxFrequency(double sampleRate);

/// One band.
struct Point {
    bool operator==(const Point&) const = default;

    Kind kind = Kind::Unknown;
    /// The centre or corner, in Hz.
    double frequency = 0;
    /// In dB; only for the kinds that use it.
    double gain = 0;
    double q = 0;
};

/// The frequency response in dB, sampled at logarithmically spaced frequencies from 20 Hz to `maximumFrequency`.
struct Curve {
    static constexpr std::size_t kSamples = 256;

    double FrequencyAt(std::size_t sample) const;

    /// One response for each point, in their order.
    std::vector<std::vector<double>> bands;
    /// The preamp plus all bands.
    std::vector<double> total;
    double maximumFrequency = 0;
};

/// What the user set.
struct Settings {
    bool operator==(const Settings&) const = default;

    Result<void> Validate() const;
    /// The chain, in FFmpeg's filter-graph syntax, that puts the settings into effect. Empty when there is nothing to
    /// do: the settings are disabled, flat or invalid.
    std::string Filter(double sampleRate) const;
    /// The response of valid settings, whether they are enabled or not.
    equalizer::Curve Curve(double sampleRate) const;

    bool enabled = false;
    /// The output gain, in dB.
    double preamp = 0;
    std::vector<Point> points;
};

json::Value ToJson(const Point& point);
json::Value ToJson(const Settings& settings);
json::Value ToJson(const Curve& curve);

// Decoding checks types only; the values are for `Validate` to judge.
Result<void> FromJson(const json::Value& value, Point& point);
Result<void> FromJson(const json::Value& value, Settings& settings);
Result<void> FromJson(const json::Value& value, Curve& curve);

}  // namespace tovrel::equalizer
