#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"
#include "ffmpeg/Runner.h"
#include "stream/Capture.h"

namespace tovrel::ffmpeg {

/// The tags of a container or a stream, as `ffprobe` prints them.
struct Tags {
    /// Empty when absent. Containers differ in the case of their keys, so case does not count; of several keys that
    /// match, the last in byte order does.
    std::string Find(std::string_view key) const;

    std::map<std::string, std::string> values;
};

struct Disposition {
    int attachedPicture = 0;
    int isDefault = 0;
    int forced = 0;
};

/// One stream of a file. What `ffprobe` was not asked for stays empty.
struct Track {
    bool IsCoverArt() const { return disposition.attachedPicture != 0; }

    int index = 0;
    /// "video", "audio", "subtitle", …
    std::string type;
    std::string codec;
    std::string pixelFormat;
    std::string profile;
    int level = 0;
    int width = 0;
    int height = 0;
    /// In Hz, as `ffprobe` prints it.
    std::string sampleRate;
    /// A fraction such as "30000/1001".
    std::string frameRate;
    /// How the picture's values map to light, such as "bt709" or "smpte2084".
    std::string colorTransfer;
    int channels = 0;
    ffmpeg::Disposition disposition;
    ffmpeg::Tags tags;
};

struct Format {
    /// A comma-separated list such as "mov,mp4,m4a,3gp,3g2,mj2".
    std::string name;
    /// Seconds, as `ffprobe` prints them; may be empty.
    std::string duration;
    /// The first timestamp, in seconds; may be empty.
    std::string startTime;
    /// Bits per second; may be empty.
    std::string bitRate;
    ffmpeg::Tags tags;
};

/// A packet read, in seconds as `ffprobe` prints them.
struct Packet {
    std::string time;
    std::string duration;
};

/// What `ffprobe -of json` said of a file.
struct Info {
    ffmpeg::Format format;
    std::vector<Track> tracks;
    /// Those that `ffprobe` was asked to read.
    std::vector<Packet> packets;
};

/// Unknown keys are ignored, and absent ones leave their fields empty.
Result<void> FromJson(const json::Value& value, Info& info);
/// The format's duration when it is a finite number, else empty.
std::optional<double> ParsedDuration(const Info& info);
/// With the file's last packets read (as `kLastPackets` does), from its first timestamp to the end of its last
/// packet: a file that starts at a later time may give a duration that counts from 0. Else the format's duration.
std::optional<double> MeasuredLength(const Info& info);
/// The arguments of `ffprobe` that read the last packets of the file, from the last key frame on.
inline const std::vector<std::string> kLastPackets = {"-read_intervals", "99999999%", "-show_entries",
                                                      "packet=pts_time,duration_time"};

/// Runs `ffprobe` with one decoding thread and bounded probing on the input, with `show` choosing what it prints, and
/// returns its JSON. Fails when the run does, or when the output passes 1 MiB. With a capture, a failed read of it
/// fails the run.
Result<std::string> RunProbe(const Runner& runner, const Context& context, const std::vector<std::string>& show,
                             const std::string& input, const stream::Capture* capture = nullptr);

/// The filter of a preview picture: square pixels, as the window shows them, in a 192x108 box.
inline constexpr char kPreviewPicture[] = "scale=iw*sar:ih,setsar=1,scale=192:108:force_original_aspect_ratio=decrease";

/// The filters, each followed by a comma, that map a picture of that transfer to the range of an ordinary display;
/// none when it has that range already.
std::string DisplayRangeFilters(std::string_view transfer);

/// The transfer of the input's first video track; empty when it has none or does not say.
Result<std::string> VideoTransfer(const Runner& runner, const Context& context, const std::string& input,
                                  const stream::Capture* capture = nullptr);

}  // namespace tovrel::ffmpeg
