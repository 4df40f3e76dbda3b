#include <QApplication>
#include <clocale>

#include "bench/Bench.h"
#include "native/Offscreen.h"
#include "native/player/Playback.h"
#include "support/Media.h"
#include "support/TempFolder.h"

// An exact seek far into a two-hour film whose picture starts after its sound, beside the same seek in the same film
// without the gap: what holds the first picture before it starts costs nothing once the picture has begun.
namespace tovrel::bench {

namespace {

constexpr double kFarIn = 6600;
constexpr double kLate = 5;
constexpr int kSeeks = 9;

/// Runs the main thread's events until the condition holds.
template <typename Predicate>
void await(Predicate holds, const char* what) {
    const TimePoint deadline = Clock::now() + 60s;
    while (!holds()) {
        if (Clock::now() > deadline) {
            throw std::runtime_error(what);
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

/// The median time from an exact seek to the picture where it lands, in milliseconds.
double farSeek(const std::string& film) {
    native::Player player;
    native::Playback playback(player);
    if (!native::createQuietPlayer(player, native::Playback::observedProperties())) {
        throw std::runtime_error("no player");
    }
    int restarts = 0;
    TimePoint shown;
    QObject::connect(&player, &native::Player::playbackRestarted, [&] {
        ++restarts;
        shown = Clock::now();
    });
    playback.receivePlay(native::Event({{"session", "1"}, {"url", QString::fromStdString(film)}, {"name", "film"}}));
    // Playing from the start, before the picture where there is a gap.
    await([&] { return playback.loaded() && playback.position() > 0.5 && playback.position() < kLate; },
          "the film did not play from its start");
    std::vector<double> milliseconds;
    for (int seek = 0; seek < kSeeks; ++seek) {
        const int before = restarts;
        const TimePoint start = Clock::now();
        // Two places in turn, so that no seek lands where the last one did.
        playback.seekTo(kFarIn + (seek % 2) * 30);
        await([&] { return restarts > before; }, "no picture after the seek");
        milliseconds.push_back(ToSeconds(shown - start) * 1000);
    }
    return Percentile(milliseconds, 0.5);
}

}  // namespace

BENCHMARK(LatePictureSeek) {
    QApplication application = native::offscreenApplication();
    std::setlocale(LC_NUMERIC, "C");
    const TempFolder films;
    const std::string sound = films / "sound.m4a";
    FFmpeg({"-f", "lavfi", "-i", "sine=d=7200:sample_rate=8000", "-c:a", "aac", "-b:a", "16k", sound});
    const std::string picture = films / "picture.mp4";
    FFmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=5:d=7195", "-c:v", "libx264", "-preset", "ultrafast", "-g",
            "50", picture});
    const std::string late = films / "late.mkv";
    FFmpeg({"-i", sound, "-itsoffset", std::to_string(kLate), "-i", picture, "-map", "0:a", "-map", "1:v", "-c", "copy",
            late});
    const std::string even = films / "even.mkv";
    FFmpeg({"-i", sound, "-i", picture, "-map", "0:a", "-map", "1:v", "-c", "copy", even});

    const double lateFigure = farSeek(late);
    const double evenFigure = farSeek(even);
    Report({.what = "Exact seek at 1:50:00, picture 5 s after the sound",
            .unit = "ms",
            .figure = lateFigure,
            .peer = "no gap",
            .peerFigure = evenFigure,
            .goal = AtMost(1.5)});
}

}  // namespace tovrel::bench
