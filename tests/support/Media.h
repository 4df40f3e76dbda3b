#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tovrel::inline support {

/// Bytes that depend on their offset alone, so that any range of a fixture can be checked without keeping it.
std::string PatternBytes(std::size_t size, std::int64_t offset = 0);

/// Runs FFmpeg quietly, overwriting its output file, and returns its standard output.
std::string FFmpeg(const std::vector<std::string>& arguments);

struct VideoOptions {
    double seconds = 3;
    std::string size = "160x90";
    int rate = 10;
    bool audio = true;
};

/// A moving H.264 test picture with a key frame every second and an AAC tone. The extension picks the container.
/// Returns the path.
std::string MakeVideo(const std::string& path, const VideoOptions& options = {});
/// A stereo tone, in the format that the extension names. Returns the path.
std::string MakeAudio(const std::string& path, double seconds = 3);
/// HDR10 as cameras make it: 10-bit HEVC with BT.2020 primaries and the PQ transfer, 160x90 at 25 frames a second,
/// black on the left and white of 100 cd/m² on the right. Returns the path.
std::string MakeHdr10(const std::string& path, double seconds = 4);
/// Two recordings of MPEG-TS joined end to end, as `cat` joins them: 10 s of red, then, 1,000 s later by their
/// timestamps, 5 s of green and 5 s of blue, with a tone throughout. Returns the path.
std::string MakeJoinedTransportStream(const std::string& path);
/// Three songs of 4 s chained in one Ogg Vorbis file, as `cat` chains them, each counting from 0: tones of 440 Hz,
/// silence and 880 Hz. Returns the path.
std::string MakeChainedOgg(const std::string& path);
/// The mean brightness, from 0 to 255, of the left and the right half of a picture's first frame.
std::pair<int, int> HalvesBrightness(const std::string& path);
/// The length that FFmpeg's reader, on which many receivers are built, gives the media at the URL: NaN for what it
/// takes for a live stream.
double ReadLength(const std::string& url);

}  // namespace tovrel::inline support
