/*
 * Announces evenly spaced cards first, then prepares them in rounds, with a pause of 30 s between
 * rounds, until the session's context ends.
 */
#include "app/playback/seek/PreviewPoints.h"

#include <algorithm>
#include <map>

#include "ffmpeg/Timeline.h"

namespace tovrel::app {

namespace {

constexpr int kPoints = 12;
constexpr double kPointSeconds = 6;
constexpr auto kRetryInterval = 30s;

}  // namespace

std::vector<double> PreviewTimes(double duration) {
    std::vector<double> times;
    for (int index = 0; index < kPoints; ++index) {
        // A 1200 s file gives 0, 100 and so on to 1100, but not the end, where nothing would be
        // left to show.
        times.push_back(index * duration / kPoints);
    }
    return times;
}

void KeepPreviewPoints(const SeekSession& session, const SpanPreparer& preparer) {
    const Context& context = session.context();
    // Read once, so the cards keep the times announced in `seek-points` even if a measured length
    // replaces the duration later.
    const double duration = session.state().duration;
    const std::vector<double> times = PreviewTimes(duration);
    json::Object points{{"times", times}, {"duration", duration}};
    if (const Timeline timeline = session.timeline(); timeline.Jumps()) {
        points.Set("runs", ffmpeg::RunsToJson(timeline));
    }
    session.event("seek-points", std::move(points));
    std::map<int, PreparedSeek> ready;
    do {
        for (int index = 0; index < kPoints && !context.Done(); ++index) {
            if (ready.contains(index)) {
                continue;
            }
            const double time = times[index];
            // In a 48 s file the cards lie 4 s apart, and the last, at 44, gets 4 s rather than 6.
            auto prepared = preparer.prepare(context, SpanPreparer::Image::Wanted,
                                             {time, std::min(kPointSeconds, duration - time)});
            json::Object fields{{"index", index}, {"time", time}};
            if (prepared) {
                fields.Set("image", prepared->image);
                ready.emplace(index, std::move(*prepared));
            }
            // A failed card is reported too, without an image, and stays out of `ready` so that
            // the next round tries it again.
            fields.Set("ready", ready.contains(index));
            session.event("seek-point", std::move(fields));
        }
    } while (context.Sleep(kRetryInterval));
}

}  // namespace tovrel::app
