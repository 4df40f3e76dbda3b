/*
 * Keeps the rules for valid equalizer settings and converts settings and curves to and from JSON.
 * Kinds travel as names, looked up by position in one table. Reading JSON does not judge the
 * values, so an unknown kind or a number out of range stays in the settings until `Validate`
 * refuses it.
 */
#include "equalizer/Settings.h"

#include <algorithm>
#include <array>

#include "base/JsonReader.h"

namespace tovrel::equalizer {

namespace {

// A name's position is its kind's value, so the order must follow `Kind`. The assertion below
// catches a differing count, but not a swapped pair.
constexpr std::array<std::string_view, 6> kKindNames = {"bell",  "low-shelf", "high-shelf",
                                                        "notch", "high-pass", "low-pass"};
static_assert(kKindNames.size() == static_cast<std::size_t>(Kind::Unknown));

constexpr Range kSampleRateRange{6000, 768000};
/// A biquad degenerates as its frequency nears half the sample rate.
constexpr double kUsableShareOfRate = 0.45;

// Gain must be in range even for the kinds that ignore it. A NaN fails, as its comparisons are
// false.
bool IsValid(const Point& point) {
    return point.kind < Kind::Unknown && kFrequencyRange.Holds(point.frequency) && kGainRange.Holds(point.gain) &&
           kQRange.Holds(point.q);
}

}  // namespace

std::string_view NameOf(Kind kind) {
    return kind < Kind::Unknown ? kKindNames[static_cast<std::size_t>(kind)] : "";
}

Kind KindNamed(std::string_view name) {
    // A name that is not found gives the end position, 6, which is `Kind::Unknown`.
    return static_cast<Kind>(std::ranges::find(kKindNames, name) - kKindNames.begin());
}

double UsableSampleRate(double sampleRate) {
    // A rate of 0 or NaN is outside the range too, so it falls back to 48000.
    return kSampleRateRange.Holds(sampleRate) ? sampleRate : kDefaultSampleRate;
}

double MaxFrequency(double sampleRate) {
    // At 48000 Hz the share is 21600, so the fixed limit of 20000 decides; at 32000 Hz the share
    // does, with 14400.
    return std::min(kFrequencyRange.high, kUsableShareOfRate * UsableSampleRate(sampleRate));
}

Result<void> Settings::Validate() const {
    if (points.size() > kMaxPoints || !kPreampRange.Holds(preamp)) {
        return Fail("Invalid equalizer size or output gain");
    }
    if (!std::ranges::all_of(points, IsValid)) {
        return Fail("Invalid equalizer band");
    }
    return {};
}

json::Value ToJson(const Point& point) {
    return json::Object{
        {"kind", NameOf(point.kind)}, {"frequency", point.frequency}, {"gain", point.gain}, {"q", point.q}};
}

json::Value ToJson(const Settings& settings) {
    return json::Object{{"enabled", settings.enabled}, {"preamp", settings.preamp}, {"points", settings.points}};
}

json::Value ToJson(const Curve& curve) {
    return json::Object{{"bands", curve.bands}, {"total", curve.total}, {"maximum_frequency", curve.maximumFrequency}};
}

Result<void> FromJson(const json::Value& value, Point& point) {
    std::string kind;
    TRY(json::Reader(value)
            .Read("kind", kind)
            .Read("frequency", point.frequency)
            .Read("gain", point.gain)
            .Read("q", point.q)
            .Finish());
    // An unknown name is no failure here: the point becomes `Unknown`, which `IsValid` refuses.
    point.kind = KindNamed(kind);
    return {};
}

Result<void> FromJson(const json::Value& value, Settings& settings) {
    return json::Reader(value)
        .Read("enabled", settings.enabled)
        .Read("preamp", settings.preamp)
        .Read("points", settings.points)
        .Finish();
}

Result<void> FromJson(const json::Value& value, Curve& curve) {
    return json::Reader(value)
        .Read("bands", curve.bands)
        .Read("total", curve.total)
        .Read("maximum_frequency", curve.maximumFrequency)
        .Finish();
}

}  // namespace tovrel::equalizer
