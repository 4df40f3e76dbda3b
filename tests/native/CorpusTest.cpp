#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "base/AtomicFile.h"
#include "base/FileSystem.h"
#include "native/Desktop.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

/// One ordinary kind of file, as FFmpeg writes it, and the shape in which it must be shown.
struct Kind {
    const char* name;
    const char* file;
    /// The FFmpeg arguments that make the file from a moving test picture, `{picture}`, and a tone, `{sound}`.
    std::vector<std::string> arguments;
    /// Width over height as shown; 0 for sound alone.
    double aspect;
    /// Written as phones write portrait video: the picture stored as it was taken, turned by its display matrix.
    int rotation = 0;
    const char* encoder = "libx264";
    /// The arguments of a second pass, before its output, that remakes the file from the first one, `{first}`, as a
    /// cut without encoding is made.
    std::vector<std::string> remake = {};
    /// The file is the first pass followed by the second, byte for byte, as recordings joined with `cat` are.
    bool joined = false;
};

constexpr char kPicture[] = "testsrc2=size=160x90:rate=10";
constexpr char kSound[] = "sine=sample_rate=48000";

std::vector<std::string> picture(const std::string& source, std::vector<std::string> encoding) {
    std::vector<std::string> arguments = {"-f", "lavfi", "-i", source, "-t", "2"};
    arguments.insert(arguments.end(), encoding.begin(), encoding.end());
    return arguments;
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"turned90", "turned.mp4", picture(kPicture, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}), 90.0 / 160, 90},
        {"turned180", "turned.mp4", picture(kPicture, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}), 160.0 / 90, 180},
        {"turned270", "turned.mp4", picture(kPicture, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}), 90.0 / 160, 270},
        {"oddSize", "odd.webm",
         picture("testsrc2=size=161x91:rate=10", {"-c:v", "libvpx-vp9", "-deadline", "realtime"}), 161.0 / 91, 0,
         "libvpx-vp9"},
        // Stored 4:3, shown 16:9.
        {"anamorphic", "anamorphic.mp4", picture(kPicture, {"-vf", "scale=120:90,setsar=4/3", "-c:v", "libx264"}),
         160.0 / 90},
        {"hevc10Bit", "hevc.mp4",
         picture(kPicture, {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le", "-tag:v", "hvc1"}),
         160.0 / 90, 0, "libx265"},
        {"vp9", "vp9.webm", picture(kPicture, {"-c:v", "libvpx-vp9", "-deadline", "realtime"}), 160.0 / 90, 0,
         "libvpx-vp9"},
        {"av1", "av1.mkv", picture(kPicture, {"-c:v", "libaom-av1", "-cpu-used", "8", "-usage", "realtime"}),
         160.0 / 90, 0, "libaom-av1"},
        {"mpeg4InAvi", "mpeg4.avi", picture(kPicture, {"-c:v", "mpeg4"}), 160.0 / 90, 0, "mpeg4"},
        {"chroma444", "444.mp4", picture(kPicture, {"-c:v", "libx264", "-pix_fmt", "yuv444p"}), 160.0 / 90},
        {"tiny", "tiny.mp4", picture("testsrc2=size=16x16:rate=10", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}), 1},
        {"uhd",
         "uhd.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=10", "-t", "0.5", "-c:v", "libx264", "-preset",
          "ultrafast", "-pix_fmt", "yuv420p"},
         3840.0 / 2160},
        {"opus", "sound.opus", {"-f", "lavfi", "-i", kSound, "-t", "2", "-c:a", "libopus"}, 0, 0, "libopus"},
        {"flac", "sound.flac", {"-f", "lavfi", "-i", kSound, "-t", "2", "-c:a", "flac"}, 0, 0, "flac"},
        // Cut between key frames without encoding: the first frames are in the file, and its edit list drops them.
        {"editList",
         "cut.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10", "-t", "12", "-c:v", "libx264", "-g", "100"},
         160.0 / 90,
         0,
         "libx264",
         {"-ss", "3.5", "-i", "{first}", "-c", "copy"}},
        {"latePicture",
         "late.mkv",
         {"-itsoffset", "1", "-f", "lavfi", "-i", kPicture, "-f", "lavfi", "-i", kSound, "-t", "3", "-c:v", "libx264",
          "-c:a", "aac"},
         160.0 / 90},
        {"interlacedTs", "broadcast.ts",
         picture("testsrc2=size=720x576:rate=50",
                 {"-vf", "tinterlace=interleave_top,setfield=tff", "-c:v", "mpeg2video", "-flags", "+ilme+ildct"}),
         720.0 / 576, 0, "mpeg2video"},
        {"hdr10", "hdr10.mkv",
         picture(kPicture,
                 {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020",
                  "-color_trc", "smpte2084", "-colorspace", "bt2020nc", "-x265-params",
                  "hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1)"
                  ":max-cll=1000,400"}),
         160.0 / 90, 0, "libx265"},
        // Two recordings joined, the second one's clock 1,000 s ahead.
        {"timestampJump",
         "joined.ts",
         {"-f", "lavfi", "-i", kPicture, "-f", "lavfi", "-i", kSound, "-t", "3", "-c:v", "libx264", "-c:a", "aac"},
         160.0 / 90,
         0,
         "libx264",
         {"-i", "{first}", "-c", "copy", "-output_ts_offset", "1003"},
         true},
        // Cut from a longer recording, its clock starting at ten hours.
        {"startOffset",
         "cut.mkv",
         {"-f", "lavfi", "-i", kPicture, "-f", "lavfi", "-i", kSound, "-t", "2", "-c:v", "libx264", "-c:a", "aac",
          "-output_ts_offset", "36000"},
         160.0 / 90},
        // As a broadcast or a camera writes it, with a key frame only every few seconds.
        {"longGopTs",
         "long-gop.ts",
         {"-f", "lavfi", "-i", kPicture, "-t", "6", "-c:v", "libx264", "-g", "250"},
         160.0 / 90},
        {"songInMkv", "song.mkv", {"-f", "lavfi", "-i", kSound, "-t", "2", "-c:a", "flac"}, 0, 0, "flac"},
        {"subtitles",
         "subtitled.mkv",
         {"-f", "lavfi", "-i", kPicture, "-f", "srt", "-i", "{subtitles}", "-t", "2", "-c:v", "libx264", "-pix_fmt",
          "yuv420p", "-c:s", "srt"},
         160.0 / 90},
    };
    return all;
}

bool hasEncoder(const std::string& name) {
    const std::string encoders = FFmpeg({"-hide_banner", "-encoders"});
    return encoders.find(" " + name + " ") != std::string::npos;
}

std::string makeFile(const TempFolder& films, const Kind& kind) {
    std::vector<std::string> arguments = kind.arguments;
    for (std::string& argument : arguments) {
        if (argument == "{subtitles}") {
            argument = films.Write("lines.srt", "1\n00:00:00,000 --> 00:00:02,000\nA line\n");
        }
    }
    const std::string made = films / kind.file;
    // Set while encoding, the tag would be dropped.
    std::vector<std::string> remake =
        kind.rotation == 0
            ? kind.remake
            : std::vector<std::string>{"-i",   "{first}",       "-c",
                                       "copy", "-metadata:s:v", "rotate=" + std::to_string(kind.rotation)};
    if (remake.empty()) {
        arguments.push_back(made);
        FFmpeg(arguments);
        return made;
    }
    const std::string first = films / ("first" + std::string(std::strrchr(kind.file, '.')));
    arguments.push_back(first);
    FFmpeg(arguments);
    std::ranges::replace(remake, std::string("{first}"), first);
    const std::string second = films / ("second" + std::string(std::strrchr(kind.file, '.')));
    remake.push_back(kind.joined ? second : made);
    FFmpeg(remake);
    if (kind.joined) {
        Must(WriteFileAtomically(made, Must(ReadFile(first)) + Must(ReadFile(second))));
    }
    return made;
}

struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
};

/// Of the active window, as xdotool prints it: "Position: X,Y (screen: 0)" and "Geometry: WxH".
Frame activeFrame(const Desktop& desktop) {
    std::istringstream geometry(desktop.xdotool({"getactivewindow", "getwindowgeometry"}));
    Frame frame;
    for (std::string word; geometry >> word;) {
        if (word == "Position:") {
            char comma = 0;
            geometry >> frame.x >> comma >> frame.y;
        } else if (word == "Geometry:") {
            char times = 0;
            geometry >> frame.width >> times >> frame.height;
        }
    }
    return frame;
}

/// Whether a good part of the middle of the window, clear of its bands and bars, is lit.
bool showsAPicture(const Desktop& desktop) {
    const Frame frame = activeFrame(desktop);
    if (frame.width < 8 || frame.height < 8) {
        return false;
    }
    const int width = frame.width / 2, height = frame.height / 2;
    const std::string grey = FFmpeg(
        {"-f", "x11grab", "-draw_mouse", "0", "-video_size", std::to_string(width) + "x" + std::to_string(height), "-i",
         desktop.display() + "+" + std::to_string(frame.x + width / 2) + "," + std::to_string(frame.y + height / 2),
         "-frames:v", "1", "-vf", "scale=32:32,format=gray", "-f", "rawvideo", "-"});
    constexpr unsigned char kLit = 48;
    const auto lit = std::ranges::count_if(grey, [](char value) { return static_cast<unsigned char>(value) > kLit; });
    return grey.size() == 32 * 32 && lit > 32 * 32 / 10;
}

class Corpus : public testing::TestWithParam<Kind> {};

// Each ordinary kind of file plays in the real window: the app keeps running, shows a picture, and fits the window to
// the shape in which the picture is shown.
TEST_P(Corpus, PlaysInTheWindow) {
    const Kind& kind = GetParam();
    if (!hasEncoder(kind.encoder)) {
        GTEST_SKIP() << "FFmpeg has no " << kind.encoder;
    }
    const TempFolder films;
    const std::string file = makeFile(films, kind);
    const Desktop desktop;
    Peer app = desktop.launch({file});
    ASSERT_TRUE(Eventually([&] { return restarts(app) >= 1 || !app.process().Running(); })) << app.Log();
    ASSERT_TRUE(app.process().Running()) << app.Log();
    if (kind.aspect > 0) {
        const double shown = std::clamp(kind.aspect, 0.5, 2.5);
        const auto fitted = [&] {
            const Frame frame = activeFrame(desktop);
            return frame.height > 0 && std::abs(double(frame.width) / frame.height - shown) < 0.02;
        };
        EXPECT_TRUE(Eventually(fitted)) << desktop.size();
        EXPECT_TRUE(Eventually([&] { return showsAPicture(desktop); })) << app.Log();
    }
    // A fault in drawing ends the app within a frame or two.
    EXPECT_FALSE(Eventually([&] { return !app.process().Running(); }, 2s)) << app.Log();
    desktop.xdotool({"key", "ctrl+q"});
    EXPECT_TRUE(Eventually([&] { return !app.process().Running(); })) << app.Log();
    EXPECT_EQ(ErrorText(app.process().Wait()), "(no error)") << app.Log();
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(kinds()),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovrel::native
