/*
 * Serves an HLS job to a receiver, possibly while segments are still being made, as playlists,
 * transport stream segments, WebVTT subtitles and single JPEG frames. HlsJob::presentation returns
 * a handler bound to the job and to a View, and that handler passes each request to Handle. Handle
 * takes one snapshot of the job and uses its index for the whole request, so the listings and
 * bounds checks within it agree. The names that Master and Playlist write are the ones that Handle
 * parses, so both sides must change together.
 */
#include <cmath>

#include <fmt/core.h>

#include "base/Number.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "base/Text.h"
#include "delivery/Hls.h"
#include "http/Content.h"

namespace tovrel::delivery {

namespace {

constexpr std::size_t kCaptionLimit = 8 * kMiB;
constexpr std::size_t kFrameLimit = 16 * kMiB;
constexpr auto kFrameLimitTime = 20s;
constexpr auto kPlaylistType = "application/vnd.apple.mpegurl";

// Drops what would end or break a quoted playlist attribute: double quotes, backslashes, line
// breaks and other control characters. Bytes from 128 up pass, so UTF-8 titles stay whole.
std::string Filtered(std::string_view text) {
    std::string kept;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (c != '"' && c != '\\' && code >= 32 && code != 127) {
            kept.push_back(c);
        }
    }
    return kept;
}

// `k` counts from 0 among the subtitle tracks, so a first track with neither tag becomes
// "Subtitles 1".
std::string SubtitleName(const Track& track, int k) {
    if (std::string title = track.tags.Find("title"); !title.empty()) {
        return title;
    }
    if (std::string handler = track.tags.Find("handler_name"); !handler.empty()) {
        return handler;
    }
    return fmt::format("Subtitles {}", k + 1);
}

/// The number that `text` is exactly in `width` digits or, with width 0, without leading zeros or signs.
std::optional<std::int64_t> ExactNumber(std::string_view text, int width) {
    const auto number = ParseNumber<std::int64_t>(text);
    if (!number || *number < 0) {
        return std::nullopt;
    }
    // Writing the number back and comparing leaves one spelling for each resource: with width 0,
    // "7" passes and "07" does not; with width 6, "000007" passes and "7" does not. The width is a
    // minimum, so "1234567" passes too, just as Playlist would write it.
    const std::string written = width > 0 ? fmt::format("{:0{}d}", *number, width) : fmt::format("{}", *number);
    return written == text ? number : std::nullopt;
}

void ServeText(http::ResponseWriter& writer, const http::ServerRequest& request, std::string_view type,
               std::string_view text) {
    writer.headers().Set("Content-Type", type);
    http::ServeBytes(writer, request, text);
}

}  // namespace

// What one presentation settles at its first request and then keeps. A playlist may be fetched
// again and again while the job grows, and its type and start must not change in between.
struct HlsJob::View {
    std::once_flag decided;
    bool vod = false;
    double start = 0;
};

// Returns seconds, or -1 when the text is not a time. The sum so far is multiplied by 60 before
// each field is added: "01:02:03.5" gives 1, then 62, then 3723.5. Hours may be left out, minutes
// may not.
double VttTime(std::string_view text) {
    const auto fields = Split(TrimSpace(text), ":");
    if (fields.size() != 2 && fields.size() != 3) {
        return -1;
    }
    double value = 0;
    for (const std::string_view field : fields) {
        const auto number = ParseNumber<double>(field);
        if (!number || !std::isfinite(*number) || *number < 0) {
            return -1;
        }
        value = value * 60 + *number;
    }
    return value;
}

// Keeps the cues that overlap the segment between `from` and `to`, in seconds, with their times
// unchanged. A cue from 9 to 11 goes into both the segment 0 to 10 and the segment 10 to 20, since
// each is fetched on its own. A cue that starts exactly at `to` is left to the next segment.
std::string SegmentVtt(std::string_view text, bool complete, double from, double to) {
    std::string out = "WEBVTT\nX-TIMESTAMP-MAP=LOCAL:00:00:00.000,MPEGTS:0\n\n";
    // A carriage return of its own also ends a line in WebVTT.
    const std::string unified = ReplaceAll(ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
    const auto blocks = Split(unified, "\n\n");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::string_view block = blocks[i];
        // While captions are still being written, the last block may stop in the middle of a cue,
        // so it is held back unless a line break ends it.
        if (i + 1 == blocks.size() && !complete && !block.ends_with("\n")) {
            break;
        }
        for (const std::string_view line : Split(block, "\n")) {
            // Blocks without a timing line, such as the source's own header, are left out.
            // Otherwise the whole block is copied, including a cue identifier above the timing
            // line.
            const auto arrow = Cut(line, " --> ");
            if (!arrow) {
                continue;
            }
            const double start = VttTime(arrow->first);
            // Cue settings may follow the end time, so just the first field is read. A missing or
            // unreadable end becomes -1, which fails the overlap test for a `from` of 0 or more.
            const auto after = Fields(arrow->second);
            const double end = after.empty() ? -1 : VttTime(after.front());
            if (start >= 0 && from < end && to > start) {
                out.append(TrimSpace(block)).append("\n\n");
            }
            break;
        }
    }
    return out;
}

// A negative `subtitle` lists the media segments; otherwise each segment gets a caption file of
// the same number and length, which keeps both timelines in step. The end tag follows the index,
// not `vod`: a presentation begun as EVENT keeps that type and gains the end tag once the job is
// complete.
std::string HlsIndex::Playlist(int subtitle, bool vod, double start) const {
    std::string text = fmt::format(
        "#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-TARGETDURATION:{}\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:{}\n"
        "#EXT-X-START:TIME-OFFSET={:.6f},PRECISE=YES\n",
        target, vod ? "VOD" : "EVENT", start);
    if (subtitle < 0) {
        text += "#EXT-X-INDEPENDENT-SEGMENTS\n";
    }
    for (std::size_t n = 0; n < segments.size(); ++n) {
        text += fmt::format("#EXTINF:{:.6f},\n", segments[n].seconds);
        text += subtitle < 0 ? segments[n].name : fmt::format("sub-{}/{:06d}.vtt", subtitle, n);
        text += "\n";
    }
    if (complete) {
        text += "#EXT-X-ENDLIST\n";
    }
    return text;
}

std::string HlsJob::Master() const {
    // The start belongs in the media playlists only: FFmpeg's reader takes a start tag in a master playlist for a
    // media playlist of its own, an empty one, and then reads the whole presentation as a live stream.
    std::string text = "#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-INDEPENDENT-SEGMENTS\n";
    const int chosen = DefaultSubtitle(info_);
    // Numbers the subtitle tracks only, matching DefaultSubtitle, the sub-K playlists and the
    // caption-K.vtt files. It also goes into NAME, because HLS wants the names within a group to
    // differ: two tracks titled "English" become "English (1)" and "English (2)".
    int k = 0;
    for (const Track& track : info_.tracks) {
        if (track.type != "subtitle") {
            continue;
        }
        text += fmt::format(
            R"x(#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="subs",NAME="{} ({})",DEFAULT={},AUTOSELECT=YES,URI="sub-{}.m3u8")x",
            Filtered(SubtitleName(track, k)), k + 1, k == chosen ? "YES" : "NO", k);
        if (const std::string language = track.tags.Find("language"); !language.empty()) {
            text += fmt::format(R"(,LANGUAGE="{}")", Filtered(language));
        }
        text += "\n";
        ++k;
    }
    text += audioOnly_ ? R"(#EXT-X-STREAM-INF:BANDWIDTH=320000,CODECS="mp4a.40.2")"
                       : "#EXT-X-STREAM-INF:BANDWIDTH=50000000";
    text += k > 0 ? ",SUBTITLES=\"subs\"\n" : "\n";
    text += "video.m3u8\n";
    return text;
}

// The job must be owned by a shared_ptr, as the handler holds one to keep it alive. Each call
// makes its own View, so a second presentation of the same job decides its start afresh.
Presentation HlsJob::presentation(std::function<void()> close) {
    auto view = std::make_shared<View>();
    return Presentation{
        .audioOnly = audioOnly_,
        .entryPath = "master.m3u8",
        .contentType = kPlaylistType,
        .mode = audioFilter_.empty() ? "hls-remux" : "hls-eq",
        .defaultSubtitle = DefaultSubtitle(info_),
        .duration = duration_,
        .progressive = true,
        .handler = [job = shared_from_this(), view](
                       http::ResponseWriter& writer,
                       const http::ServerRequest& request) { job->Handle(*view, writer, request); },
        .close = std::move(close),
    };
}

void HlsJob::Handle(View& view, http::ResponseWriter& writer, const http::ServerRequest& request) const {
    const Snapshot snapshot = this->snapshot();
    if (snapshot.err) {
        writer.SendText(503, "Preparation stopped");
        return;
    }
    std::call_once(view.decided, [&] {
        view.vod = snapshot.index.complete;
        double start = position_ ? position_() : 0;
        // std::clamp would pass NaN through, so it is replaced first. The upper bound stays 0.05
        // seconds short of what is prepared: with 12 seconds ready and playback at 30, the start
        // is 11.95. The inner max keeps that bound from falling below the lower one.
        start = std::isfinite(start) ? start : 0;
        view.start = std::clamp(start, 0.0, std::max(0.0, snapshot.index.Duration() - 0.05));
    });
    const HlsIndex& index = snapshot.index;
    const std::string entry = request.path.substr(request.path.starts_with("/") ? 1 : 0);

    if (entry.starts_with("frame-") && entry.ends_with(".jpg")) {
        // The name holds whole milliseconds: "frame-12500.jpg" is the frame at 12.5 seconds. With
        // a duration of 0, every time is out of range.
        const auto milliseconds = ExactNumber(TrimSuffix(TrimPrefix(entry, "frame-"), ".jpg"), 0);
        const double time = milliseconds ? static_cast<double>(*milliseconds) / 1000 : 0;
        if (!milliseconds || time >= duration_) {
            writer.NotFound();
            return;
        }
        ServeFrame(writer, request, snapshot, time);
        return;
    }
    if (entry == "master.m3u8") {
        ServeText(writer, request, kPlaylistType, Master());
        return;
    }
    if (entry == "video.m3u8") {
        ServeText(writer, request, kPlaylistType, index.Playlist(-1, view.vod, view.start));
        return;
    }
    if (entry.starts_with("sub-")) {
        const int subtitles = SubtitleCount();
        const std::string_view rest = TrimPrefix(entry, "sub-");
        if (const auto k = ExactNumber(TrimSuffix(rest, ".m3u8"), 0); rest.ends_with(".m3u8") && k && *k < subtitles) {
            ServeText(writer, request, kPlaylistType, index.Playlist(static_cast<int>(*k), view.vod, view.start));
            return;
        }
        if (const auto parts = Cut(rest, "/"); parts && parts->second.ends_with(".vtt")) {
            const auto k = ExactNumber(parts->first, 0);
            const auto n = ExactNumber(TrimSuffix(parts->second, ".vtt"), 6);
            if (k && n && *k < subtitles && *n < static_cast<std::int64_t>(index.segments.size())) {
                const auto text = ReadBounded(path::Join(folder_, fmt::format("caption-{}.vtt", *k)), kCaptionLimit);
                if (!text) {
                    writer.SendText(503, "Subtitles unavailable");
                    return;
                }
                double from = 0;
                // A segment starts at the sum of the lengths before it. With lengths of 4, 5 and 4
                // seconds, caption 2 covers 9 to 13.
                for (std::int64_t i = 0; i < *n; ++i) {
                    from += index.segments[static_cast<std::size_t>(i)].seconds;
                }
                const double to = from + index.segments[static_cast<std::size_t>(*n)].seconds;
                ServeText(writer, request, "text/vtt; charset=utf-8", SegmentVtt(*text, index.complete, from, to));
                return;
            }
        }
    }
    // The entry becomes a file path only after it has matched a name in the index, so other files
    // in the folder cannot be fetched this way.
    for (const HlsSegment& segment : index.segments) {
        if (segment.name == entry) {
            const auto file = OpenFile::Open(path::Join(folder_, entry));
            if (!file) {
                writer.NotFound();
                return;
            }
            writer.headers().Set("Content-Type", "video/mp2t");
            http::ServeOpenFile(writer, request, *file);
            return;
        }
    }
    writer.NotFound();
}

void HlsJob::ServeFrame(http::ResponseWriter& writer, const http::ServerRequest& request, const Snapshot& snapshot,
                        double time) const {
    double start = 0;
    const HlsSegment* found = nullptr;
    // Leaves in `start` where the found segment begins. A time on a boundary belongs to the later
    // segment. A time beyond what is prepared finds none and gets a 404, even if the job reaches
    // it later.
    for (const HlsSegment& segment : snapshot.index.segments) {
        if (start + segment.seconds > time) {
            found = &segment;
            break;
        }
        start += segment.seconds;
    }
    if (!found) {
        writer.NotFound();
        return;
    }
    writer.headers().Set("Content-Type", "image/jpeg");
    // HEAD is answered before a slot is taken or FFmpeg runs, so its 200 does not promise that the
    // frame can be grabbed.
    if (request.method == "HEAD") {
        writer.Send(200);
        return;
    }
    // One time limit spans both the wait for a slot and the FFmpeg runs. The slot is held until
    // this method returns.
    const CancelScope limit(request.context, kFrameLimitTime);
    const auto slot = cache_.TakeMediaSlot(limit.context());
    if (!slot) {
        writer.SendText(503, "Frame unavailable");
        return;
    }
    const auto image = GrabFrame(limit.context(), path::Join(folder_, found->name), time - start);
    if (!image || image->empty()) {
        writer.SendText(503, "Frame unavailable");
        return;
    }
    writer.Send(200, *image);
}

// Returns the JPEG of the frame `offset` seconds into the segment file, or an empty string when
// there is none. ServeFrame answers both that and an error with 503.
Result<std::string> HlsJob::GrabFrame(const Context& context, const std::string& segment, double offset) const {
    const auto run = [&](ffmpeg::Tool tool, std::vector<std::string> arguments) -> Result<std::string> {
        std::string output;
        const ffmpeg::Job job{
            .tool = tool,
            .arguments = std::move(arguments),
            .onOutput = [&output](std::string_view bytes) -> Result<void> {
                // Checked before appending, so `output` never grows past the limit.
                if (output.size() + bytes.size() > kFrameLimit) {
                    return Fail("frame too large");
                }
                output.append(bytes);
                return {};
            },
            .onLog = [](std::string_view) -> Result<void> { return {}; },
        };
        TRY(cache_.runner().Run(context, job).status);
        return output;
    };
    // Seeking after the input decodes up to the very frame; seeking before it would land on a key frame.
    const auto grab = [&](double at) {
        return run(ffmpeg::Tool::FFmpeg,
                   {"-nostdin", "-v", "error", "-threads", "1", "-i", segment, "-ss", fmt::format("{:.3f}", at), "-map",
                    "0:v:0", "-frames:v", "1", "-q:v", "2", "-f", "image2pipe", "pipe:1"});
    };
    TRY_ASSIGN(std::string image, grab(offset));
    if (!image.empty()) {
        return image;
    }
    // Past the segment's last frame: take that one.
    TRY_ASSIGN(const std::string times,
               run(ffmpeg::Tool::FFprobe, {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
                                           "-of", "csv=p=0", segment}));
    std::optional<double> first;
    std::optional<double> last;
    for (const std::string_view line : Split(times, "\n")) {
        // Lines without a number are skipped. Packets are listed in decoding order, where the last
        // line need not be the latest frame, so both ends are searched for.
        if (const auto at = ParseNumber<double>(TrimSpace(Trim(line, ","))); at && std::isfinite(*at)) {
            first = std::min(first.value_or(*at), *at);
            last = std::max(last.value_or(*at), *at);
        }
    }
    if (!first || !last) {
        return std::string();
    }
    // Packet times need not begin at 0, while the seek counts from the segment's start, hence the
    // difference. The seek time is printed with 3 decimals, and rounding up would pass the frame:
    // 5.966667 would print as 5.967, but less 0.0005 it prints as 5.966.
    return grab(std::max(0.0, *last - *first - 0.0005));
}

}  // namespace tovrel::delivery
