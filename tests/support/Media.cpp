/*
 * Makes small media files with the ffmpeg command, from generated pictures and tones, and measures
 * files with ffmpeg and ffprobe. The makers create the parent folder first, write to the given
 * path and return it, so a call can stand where a path is wanted. Two of them join separately
 * encoded pieces byte by byte, through temporary files beside the target that they remove.
 */
#include "support/Media.h"

#include <cmath>

#include <fmt/core.h>

#include "base/AtomicFile.h"
#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Text.h"
#include "support/Must.h"
#include "support/Run.h"

namespace tovrel::inline support {

// Each byte depends only on its absolute position, so PatternBytes(4, 6) equals bytes 6 to 9 of
// PatternBytes(10, 0), and a ranged read can be checked without making the whole. The arithmetic
// is unsigned because it relies on wrapping.
std::string PatternBytes(std::size_t size, std::int64_t offset) {
    std::string bytes(size, '\0');
    auto position = static_cast<std::uint64_t>(offset);
    for (char& byte : bytes) {
        const std::uint64_t mixed = ++position * 0x9e3779b97f4a7c15;
        byte = static_cast<char>((mixed ^ (mixed >> 29)) * 0xbf58476d1ce4e5b9 >> 56);
    }
    return bytes;
}

// Returns what ffmpeg writes to standard output, which matters when the output is "-". An existing
// file is overwritten, and -nostdin keeps ffmpeg from reading the terminal.
std::string FFmpeg(const std::vector<std::string>& arguments) {
    Command command{{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"}};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    return Output(std::move(command));
}

std::string MakeVideo(const std::string& path, const VideoOptions& options) {
    Must(MakeFolders(path::Dir(path)));
    std::vector<std::string> arguments = {"-f", "lavfi", "-i",
                                          fmt::format("testsrc2=size={}:rate={}", options.size, options.rate)};
    if (options.audio) {
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-c:a", "aac"});
    }
    // The generated sources have no end, so -t sets the length. The keyframe interval equals the
    // frame rate: at 25 frames a second, one at least every 25 frames, or each second.
    arguments.insert(arguments.end(), {"-t", fmt::format("{}", options.seconds), "-c:v", "libx264", "-preset",
                                       "ultrafast", "-pix_fmt", "yuv420p", "-g", std::to_string(options.rate), path});
    FFmpeg(arguments);
    return path;
}

std::string MakeAudio(const std::string& path, double seconds) {
    Must(MakeFolders(path::Dir(path)));
    FFmpeg({"-f", "lavfi", "-i", "sine=sample_rate=44100", "-ac", "2", "-t", fmt::format("{}", seconds), path});
    return path;
}

std::string MakeJoinedTransportStream(const std::string& path) {
    Must(MakeFolders(path::Dir(path)));
    const std::string first = path + ".first.ts", second = path + ".second.ts";
    // Both halves share these settings, so the decoder sees the same codecs across the join.
    const std::vector<std::string> encoding = {"-c:v", "libx264", "-g", "10", "-pix_fmt", "yuv420p", "-c:a", "aac"};
    std::vector<std::string> red = {"-f", "lavfi", "-i", "color=c=red:s=160x90:r=10:d=10",
                                    "-f", "lavfi", "-i", "sine=d=10"};
    red.insert(red.end(), encoding.begin(), encoding.end());
    red.push_back(first);
    FFmpeg(red);
    std::vector<std::string> later = {"-f",
                                      "lavfi",
                                      "-i",
                                      "color=c=green:s=160x90:r=10:d=5",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "color=c=blue:s=160x90:r=10:d=5",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=f=880:d=10",
                                      "-filter_complex",
                                      "[0][1]concat=n=2[v]",
                                      "-map",
                                      "[v]",
                                      "-map",
                                      "2"};
    later.insert(later.end(), encoding.begin(), encoding.end());
    // The first half's timestamps cover about 10 seconds from the start and the second's begin
    // near 1010, so the joined file jumps about 1000 seconds at the join while holding only 20
    // seconds of content.
    later.insert(later.end(), {"-output_ts_offset", "1010", second});
    FFmpeg(later);
    Must(WriteFileAtomically(path, Must(ReadFile(first)) + Must(ReadFile(second))));
    Must(Remove(first));
    Must(Remove(second));
    return path;
}

// Each pass encodes a complete Ogg stream, and laying them end to end makes a chained file: 4
// seconds of tone, 4 of silence, 4 of a higher tone, 12 in all.
std::string MakeChainedOgg(const std::string& path) {
    Must(MakeFolders(path::Dir(path)));
    std::string chain;
    for (const char* song : {"sine=f=440:d=4", "anullsrc=r=44100:cl=mono:d=4", "sine=f=880:d=4"}) {
        const std::string link = path + ".link.ogg";
        FFmpeg({"-f", "lavfi", "-i", song, "-c:a", "libvorbis", link});
        chain += Must(ReadFile(link));
        Must(Remove(link));
    }
    Must(WriteFileAtomically(path, chain));
    return path;
}

std::string MakeHdr10(const std::string& path, double seconds) {
    Must(MakeFolders(path::Dir(path)));
    // The left 80 columns are black and the right 80 white. The colours are given both to x265 and
    // to ffmpeg's own stream options.
    FFmpeg({"-f", "lavfi", "-i",
            fmt::format("color=black:s=160x90:r=25:d={},drawbox=x=80:w=80:c=white:t=fill,format=gbrpf32le", seconds),
            "-vf", "zscale=tin=bt709:t=smpte2084:npl=100:pin=bt709:p=bt2020:m=bt2020nc:r=tv,format=yuv420p10le", "-c:v",
            "libx265", "-x265-params", "log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc",
            "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc", path});
    return path;
}

// Area scaling averages the first frame down to two gray pixels of one byte each, left then right.
// The cast keeps values above 127 from turning negative, and at() throws if the output is too
// short.
std::pair<int, int> HalvesBrightness(const std::string& path) {
    const std::string halves = FFmpeg(
        {"-i", path, "-frames:v", "1", "-vf", "scale=2:1:flags=area", "-pix_fmt", "gray", "-f", "rawvideo", "-"});
    return {static_cast<unsigned char>(halves.at(0)), static_cast<unsigned char>(halves.at(1))};
}

double ReadLength(const std::string& url) {
    const std::string text =
        Output({{"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", url}});
    // A length that is no number, such as "N/A", becomes NaN, which fails every equality or
    // ordering comparison.
    return ParseNumber<double>(TrimSpace(text)).value_or(std::nan(""));
}

}  // namespace tovrel::inline support
