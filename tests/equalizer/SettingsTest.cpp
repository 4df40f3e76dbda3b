/*
 * Compares the equalizer's computed curve with what FFmpeg does to sound, and pins down the filter
 * text and the allowed ranges. For the comparison, Filter gives the text, FFmpeg applies it to a
 * single impulse, and the gain measured in the response must match Curve at the same frequency.
 * One test repeats this under a locale with a decimal comma, which changes the environment and the
 * locale of the whole process until it ends.
 */
#include "equalizer/Settings.h"

#include <clocale>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include <fmt/core.h>

#include "base/Defer.h"
#include "base/JsonReader.h"
#include "support/Media.h"
#include "support/Run.h"
#include "support/Test.h"

namespace tovrel::equalizer {
namespace {

constexpr Point kBell{Kind::Bell, 1000, 4, 1.41};

/// One second of what FFmpeg makes of a single sample.
std::vector<double> ImpulseResponse(const std::string& filter, int rate) {
    // The expression eq(n,0) is 1 for the first sample and 0 for the others, which makes the
    // output the filter's impulse response.
    const std::string bytes = FFmpeg(
        {"-f", "lavfi", "-i", fmt::format("aevalsrc='eq(n,0)':s={}:d=1", rate), "-af", filter, "-f", "f64le", "-"});
    std::vector<double> samples(bytes.size() / sizeof(double));
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    return samples;
}

// Sums the response at one frequency by Horner's rule. Going from the last sample to the first,
// each pass turns the sum by one sample's delay and adds a sample, so sample n is turned n times
// in the end. A response of a lone 1 gives a sum of 1, which is 0 dB.
double GainAt(const std::vector<double>& impulseResponse, double frequency, int rate) {
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * frequency / rate);
    std::complex<double> sum;
    for (auto sample = impulseResponse.rbegin(); sample != impulseResponse.rend(); ++sample) {
        sum = sum * step + *sample;
    }
    return 20 * std::log10(std::abs(sum));
}

void ExpectCurveIsWhatFFmpegDoes(const Settings& settings, int rate) {
    // Both sides are raised to this floor before they are compared. Deep in a notch the gain runs
    // towards minus infinity, where a tolerance of 0.01 dB has no meaning.
    constexpr double kInaudible = -110;
    const std::string filter = settings.Filter(rate);
    const std::vector<double> measured = ImpulseResponse(filter, rate);
    const Curve curve = settings.Curve(rate);
    ASSERT_EQ(curve.total.size(), 256u);
    for (std::size_t sample = 0; sample < curve.total.size(); ++sample) {
        // The 256 points are evenly spaced on a logarithmic scale, from 20 Hz up to 20 kHz or 0.45
        // of the rate, whichever is lower. At 44100 the last point is 19845 Hz, at 48000 it is
        // 20000 Hz.
        const double frequency = 20 * std::pow(std::min(20000.0, 0.45 * rate) / 20, sample / 255.0);
        ASSERT_NEAR(std::max(kInaudible, GainAt(measured, frequency, rate)), std::max(kInaudible, curve.total[sample]),
                    0.01)
            << filter << " at " << frequency << " Hz of " << rate;
    }
}

TEST(Equalizer, CurveOfEveryKindIsWhatFFmpegDoes) {
    // The low pass at 20000 Hz lies above 0.45 of 44100, so filter and curve must also agree on a
    // point beyond the plotted range.
    const Point points[] = {kBell,
                            {Kind::LowShelf, 120, -9.5, 0.707},
                            {Kind::HighShelf, 6000, 18, 2.5},
                            {Kind::Notch, 440, 7, 8},
                            {Kind::HighPass, 80, 0, 0.5},
                            {Kind::LowPass, 20000, 0, 1.2}};
    for (const int rate : {44100, 48000}) {
        for (const Point& point : points) {
            ExpectCurveIsWhatFFmpegDoes({.enabled = true, .points = {point}}, rate);
        }
    }
}

TEST(Equalizer, WholeChainIsWhatFFmpegDoesUnderADecimalComma) {
    const TempFolder locales;
    Output({{"localedef", "-i", "de_DE", "-f", "ISO-8859-1", locales / "de_DE"}});
    ::setenv("LOCPATH", locales.path().c_str(), 1);
    ::setenv("LC_ALL", "de_DE", 1);
    // Declared after the folder and therefore run before the folder goes away, so the locale is
    // reset while its files still exist.
    const Defer restore([] {
        ::unsetenv("LOCPATH");
        ::unsetenv("LC_ALL");
        std::setlocale(LC_ALL, "C");
    });
    std::setlocale(LC_ALL, "");
    // If the locale had not loaded, the decimal point would still be in force and the test would
    // pass without showing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    // Nearly every value has a fraction on purpose: 99.5 written as "99,5" would break the filter
    // chain, where a comma separates filters.
    const Settings settings{.enabled = true,
                            .preamp = -3.5,
                            .points = {kBell,
                                       {Kind::LowShelf, 99.5, 2.25, 0.9},
                                       {Kind::HighShelf, 9000.5, -4.5, 0.7},
                                       {Kind::Notch, 50.5, 0, 4.5},
                                       {Kind::HighPass, 30.5, 0, 0.707},
                                       {Kind::LowPass, 16000.5, 0, 0.707}}};
    ExpectCurveIsWhatFFmpegDoes(settings, 44100);
    ExpectCurveIsWhatFFmpegDoes(settings, 48000);
}

TEST(Equalizer, FilterLeavesOutWhatChangesNothing) {
    // Disabled settings, a preamp of 13 and bands with zero gain all give an empty text, and a
    // preamp of 0 leaves out the volume filter. A notch at 20000 Hz is lowered to 0.45 of the rate
    // at 44100, which is 19845, but keeps its frequency at a rate of 5000.
    const struct {
        Settings settings;
        double rate;
        const char* filter;
    } cases[] = {
        {{true, -3, {kBell, {Kind::HighPass, 30, 0, 0.707}}},
         48000,
         "volume=-3.000000000dB:precision=double,equalizer=f=1000.000000000:t=q:w=1.410000000:r=f64:g=4.000000000,"
         "highpass=f=30.000000000:t=q:w=0.707000000:r=f64"},
        {{false, -3, {kBell}}, 48000, ""},
        {{true, 13, {kBell}}, 48000, ""},
        {{true, 0, {{Kind::Bell, 100, 0, 1}, {Kind::LowShelf, 100, 0, 1}}}, 48000, ""},
        {{true, 0, {{Kind::Notch, 20000, 0, 1}}}, 44100, "bandreject=f=19845.000000000:t=q:w=1.000000000:r=f64"},
        {{true, 0, {{Kind::Notch, 20000, 0, 1}}}, 5000, "bandreject=f=20000.000000000:t=q:w=1.000000000:r=f64"},
    };
    for (const auto& [settings, rate, filter] : cases) {
        EXPECT_EQ(settings.Filter(rate), filter);
    }
}

TEST(Equalizer, ValidatesRangesWithTheirBounds) {
    const char* const kBadWhole = "Invalid equalizer size or output gain";
    const char* const kBadBand = "Invalid equalizer band";
    // The two accepted rows sit on the bounds: 16 bands, preamp -24 and 12, frequency 20 and
    // 20000, gain -18 and 18, and a width of 0.15 and 18. NAN is listed because it compares false
    // with everything and slips through a careless range check. An unknown kind such as "tilt"
    // survives decoding and is refused here.
    const std::pair<Settings, const char*> cases[] = {
        {{true, -24, std::vector(16, Point{Kind::Bell, 20, -18, 0.15})}, "(no error)"},
        {{true, 12, {{Kind::LowPass, 20000, 18, 18}}}, "(no error)"},
        {{true, 0, std::vector(17, kBell)}, kBadWhole},
        {{true, 12.01}, kBadWhole},
        {{true, NAN}, kBadWhole},
        {{true, 0, {{Kind::Bell, 19.99, 0, 1}}}, kBadBand},
        {{true, 0, {{Kind::Notch, 100, INFINITY, 1}}}, kBadBand},
        {{true, 0, {{Kind::Bell, 100, 0, 18.01}}}, kBadBand},
        {Must(json::Decode<Settings>(R"({"points":[{"kind":"tilt","frequency":100,"q":1}]})")), kBadBand},
    };
    for (const auto& [settings, error] : cases) {
        EXPECT_EQ(ErrorText(settings.Validate()), error) << json::Encode(settings);
    }
}

}  // namespace
}  // namespace tovrel::equalizer
