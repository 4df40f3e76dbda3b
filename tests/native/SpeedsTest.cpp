/*
 * Checks the arithmetic behind the speed control and the waveform strip with tables of inputs and
 * results. Speeds are snapped, stepped, limited and written as text; the waveform part finds the
 * loudest peak in a span, turns a pixel into a time and decides whether the selected tracks are
 * sound alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "native/speed/Speeds.h"
#include "native/waveform/WaveformScale.h"
#include "native/waveform/WaveformStrip.h"

namespace tovrel::native {
namespace {

TEST(Speeds, DragsSnapToCommonSpeedsAndKeysStepPastThem) {
    const std::pair<double, double> snaps[] = {{1.03, 1},  {0.96, 1},     {1.05, 1.05}, {1.21, 1.25}, {1.54, 1.5},
                                               {1.955, 2}, {2.371, 2.37}, {0.4, 0.5},   {3.2, 3},     {0.777, 0.78}};
    // 1.03 and 0.96 settle on 1, while 1.05 is far enough away to stay. A speed near no common one
    // is rounded to hundredths, as 2.371 to 2.37, and the limits are 0.5 and 3.
    for (const auto& [dragged, settled] : snaps) {
        EXPECT_EQ(snappedSpeed(dragged), settled) << dragged;
    }
    const struct {
        double from;
        int direction;
        double to;
    } steps[] = {{1, 1, 1.05}, {1.05, 1, 1.1}, {2.98, 1, 3}, {0.5, -1, 0.5}, {1.25, -1, 1.2}, {0.96, 1, 1.01}};
    // Keys move by 0.05 without snapping, so 0.96 goes to 1.01 and not to 1; 2.98 stops at the
    // limit of 3.
    for (const auto& [from, direction, to] : steps) {
        EXPECT_EQ(steppedSpeed(from, direction), to) << from;
    }
    EXPECT_EQ(limitedSpeed(1.234), 1.23);
    EXPECT_TRUE(std::isnan(limitedSpeed(NAN)));
    const std::pair<double, const char*> texts[] = {{1, "1×"}, {1.25, "1.25×"}, {0.5, "0.5×"},
                                                    {2, "2×"}, {1.5, "1.5×"},   {1.999, "2×"}};
    for (const auto& [speed, text] : texts) {
        EXPECT_EQ(TovrelSpeedText(speed).toStdString(), text);
    }
}

// Packs each value as two bytes, low byte first: 40000 is 0x9c40 and is stored as 40 9c. Values
// above 32767 show that peaks are read as unsigned.
QByteArray peaksOf(std::initializer_list<int> values) {
    QByteArray peaks;
    for (const int value : values) {
        peaks.append(static_cast<char>(value & 0xff));
        peaks.append(static_cast<char>(value >> 8));
    }
    return peaks;
}

TEST(WaveformScale, ReadsTheLoudestPeakOfEachColumnsOwnTime) {
    // Two peaks a second from 10 s: 10, 10.5, 11, 11.5.
    const QByteArray peaks = peaksOf({100, 40000, 300, 32768});
    const struct {
        double from, to;
        int loudest;
    } cases[] = {
        {10, 10.5, 100}, {10, 10.6, 40000}, {11, 11.4, 300}, {11.5, 20, 32768},
        {5, 9.99, 0},    {12, 13, 0},       {9, 10.01, 100}, {10.5, 10.5, 0},
    };
    // The end of a span is left out: 10 to 10.5 gives 100, and only 10.6 takes in the 40000 at
    // 10.5. A span without a peak gives 0.
    for (const auto& [from, to, loudest] : cases) {
        EXPECT_EQ(loudestPeak(peaks, 10, 2, from, to), loudest) << from << " " << to;
    }
    // Three bytes hold one whole peak and half of the next, which is not counted.
    EXPECT_EQ(loudestPeak(peaks.left(3), 10, 2, 10, 12), 100);
    EXPECT_EQ(loudestPeak(peaks, 10, NAN, 10, 12), 0);
    EXPECT_EQ(loudestPeak(peaks, NAN, 2, 10, 12), 0);
    EXPECT_EQ(loudestPeak({}, 0, 50, 0, 30), 0);
}

TEST(WaveformScale, PlacesTimesWithinTheFile) {
    const struct {
        double origin, x, width, duration, time;
    } cases[] = {
        {-5, 0, 300, 100, 0},
        {-5, 150, 300, 100, 10},
        {90, 300, 300, 100, 99.95},
        {10, 100, 0, 100, 100 - 0.05},
    };
    // With the left edge at -5, pixel 150 of 300 lies 15 seconds further on, at 10. Results stay
    // between 0 and 0.05 short of the duration, even for a width of zero.
    for (const auto& [origin, x, width, duration, time] : cases) {
        EXPECT_DOUBLE_EQ(waveformTime(origin, x, width, duration), time) << origin << " " << x;
    }
}

TEST(WaveformStrip, CountsACoverPictureAsNoVideo) {
    const auto track = [](const char* type, bool selected, bool albumart = false) {
        return QVariantMap{{"type", type}, {"selected", selected}, {"albumart", albumart}};
    };
    const struct {
        QVariant tracks;
        bool audioOnly;
    } cases[] = {
        {QVariantList{track("audio", true)}, true},
        {QVariantList{track("audio", true), track("video", true, true)}, true},
        {QVariantList{track("audio", true), track("video", true)}, false},
        {QVariantList{track("audio", true), track("video", false)}, true},
        {QVariantList{track("audio", false)}, false},
        {QVariantList{}, false},
        {QVariant(), false},
    };
    // Sound alone needs a selected audio track and no selected video except cover art. A video
    // track that is not selected does not count, and an empty list is not sound alone.
    for (const auto& [tracks, audioOnly] : cases) {
        EXPECT_EQ(isAudioOnly(tracks), audioOnly) << tracks.toList().size();
    }
}

}  // namespace
}  // namespace tovrel::native
