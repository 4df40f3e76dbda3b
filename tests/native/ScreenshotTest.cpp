#include <gmock/gmock.h>

#include "native/Desktop.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Run.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

/// The mean colour of a picture, as red, green and blue bytes.
std::string meanColour(const std::string& picture) {
    return FFmpeg({"-i", picture, "-vf", "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
}

/// The name of the one screenshot saved, empty while there is none. The picture is written under a hidden temporary
/// name first.
std::string savedScreenshot(const Desktop& desktop) {
    const auto names = desktop.home().Names("Pictures/Tovrel");
    return names.size() == 1 && !names.front().starts_with(".") ? names.front() : std::string();
}

/// Presses S, and returns the screenshot that the app saves.
std::string takeScreenshot(const Desktop& desktop, const Peer& app) {
    desktop.xdotool({"key", "s"});
    EXPECT_TRUE(Eventually([&] { return !savedScreenshot(desktop).empty(); })) << app.Log();
    const std::string name = savedScreenshot(desktop);
    return name.empty() ? std::string() : desktop.home() / ("Pictures/Tovrel/" + name);
}

TEST(Screenshot, SavesTheFrameOnScreenAtTheSizeOfTheVideo) {
    const TempFolder films;
    // Red for the first two seconds, then blue.
    const std::string film = films / "red then blue.mp4";
    FFmpeg({"-f", "lavfi", "-i", "color=c=red:s=320x180:r=10:d=2,format=yuv420p", "-f", "lavfi", "-i",
            "color=c=blue:s=320x180:r=10:d=60,format=yuv420p", "-filter_complex", "[0:v][1:v]concat=n=2:v=1[v]", "-map",
            "[v]", "-c:v", "libx264", "-g", "10", film});
    const Desktop desktop;
    Peer app = desktop.launch({film});
    ASSERT_TRUE(Eventually([&] { return desktop.size() == "1180x664"; })) << app.Log();
    ASSERT_TRUE(Eventually([&] { return app.Log().find("PLAYBACK_READY") != std::string::npos; })) << app.Log();

    desktop.xdotool({"key", "space", "Right"});
    // The seek lands in the blue part; the picture then stands still.
    ASSERT_TRUE(Eventually([&] { return desktop.standsStill(); }));
    desktop.xdotool({"key", "s"});

    const std::string folder = desktop.home() / "Pictures/Tovrel";
    ASSERT_TRUE(Eventually([&] { return !savedScreenshot(desktop).empty(); })) << app.Log();
    const std::string name = savedScreenshot(desktop);
    EXPECT_THAT(name, testing::MatchesRegex(
                          "Tovrel [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}\\.[0-9]{2}\\.[0-9]{2}\\.[0-9]{3}\\.png"));
    const std::string shot = folder + "/" + name;
    const std::string pixels = FFmpeg({"-i", shot, "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    EXPECT_EQ(pixels.size(), 1180u * 664u);

    const std::string colour = meanColour(shot);
    ASSERT_EQ(colour.size(), 3u);
    const auto red = static_cast<unsigned char>(colour[0]);
    const auto blue = static_cast<unsigned char>(colour[2]);
    EXPECT_LT(red, 60) << "the first frame, not the one on screen";
    EXPECT_GT(blue, 180);
}

/// The most turns between light and dark down any one column: hundreds where two fields of different moments are
/// woven into one picture, a few where the picture shows one moment.
int combTeeth(const std::string& picture) {
    const std::string pixels = FFmpeg({"-v", "error", "-i", picture, "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    const auto width = static_cast<std::size_t>(
        std::stoi(Output({{"ffprobe", "-v", "error", "-show_entries", "stream=width", "-of", "csv=p=0", picture}})));
    int most = 0;
    for (std::size_t column = 0; column < width; ++column) {
        int turns = 0;
        for (std::size_t at = column; at + width < pixels.size(); at += width) {
            const bool light = static_cast<unsigned char>(pixels[at]) > 128;
            turns += light != (static_cast<unsigned char>(pixels[at + width]) > 128);
        }
        most = std::max(most, turns);
    }
    return most;
}

// Each field of a broadcast shows its own moment: the window weaves no comb out of two.
TEST(Screenshot, ShowsAnInterlacedFilmWithoutCombs) {
    const TempFolder films;
    const std::string film = films / "broadcast.ts";
    // A white bar that moves 24 pixels from one field to the next.
    FFmpeg({"-f",
            "lavfi",
            "-i",
            "color=c=black:s=720x576:r=50",
            "-f",
            "lavfi",
            "-i",
            "color=c=white:s=120x376:r=50",
            "-filter_complex",
            "[0][1]overlay=x='mod(t*1200,600)':y=100:shortest=1,tinterlace=interleave_top,setfield=tff",
            "-t",
            "30",
            "-c:v",
            "mpeg2video",
            "-flags",
            "+ilme+ildct",
            "-top",
            "1",
            "-b:v",
            "6M",
            film});
    const Desktop desktop;
    Peer app = desktop.launch({film});
    ASSERT_TRUE(Eventually([&] { return restarts(app) >= 1; })) << app.Log();
    const std::string screen = films / "screen.png";
    EXPECT_TRUE(Eventually([&] {
        desktop.saveScreen(screen);
        return combTeeth(screen) < 20;
    })) << combTeeth(screen);
    desktop.xdotool({"key", "space"});
    ASSERT_TRUE(Eventually([&] { return desktop.standsStill(); }));
    EXPECT_LT(combTeeth(takeScreenshot(desktop, app)), 20);
}

/// The share of a picture's pixels that are white or nearly so.
double whiteShare(const std::string& picture) {
    const std::string pixels = FFmpeg({"-v", "error", "-i", picture, "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    const auto white =
        std::ranges::count_if(pixels, [](char value) { return static_cast<unsigned char>(value) > 250; });
    return static_cast<double>(white) / static_cast<double>(std::max<std::size_t>(pixels.size(), 1));
}

// The highlights of a film made for high dynamic range are brought into the display's range, not clipped to white.
TEST(Screenshot, MapsHighDynamicRangeToTheDisplay) {
    const TempFolder films;
    const std::string film = films / "hdr10.mkv";
    // A ramp from black to the brightest light that the transfer can carry: clipped, more than half of it is white.
    FFmpeg({"-f",
            "lavfi",
            "-i",
            "nullsrc=s=320x180:r=10,geq=lum='X*255/W':cb=128:cr=128",
            "-t",
            "30",
            "-c:v",
            "libx265",
            "-preset",
            "ultrafast",
            "-pix_fmt",
            "yuv420p10le",
            "-color_primaries",
            "bt2020",
            "-color_trc",
            "smpte2084",
            "-colorspace",
            "bt2020nc",
            "-x265-params",
            "log-level=error",
            film});
    const Desktop desktop;
    Peer app = desktop.launch({film});
    ASSERT_TRUE(Eventually([&] { return restarts(app) >= 1 && desktop.size() == "1180x664"; })) << app.Log();
    // The video takes half of the screen.
    const std::string screen = films / "screen.png";
    EXPECT_TRUE(Eventually([&] {
        desktop.saveScreen(screen);
        return whiteShare(screen) < 0.15;
    })) << whiteShare(screen);
    EXPECT_LT(whiteShare(takeScreenshot(desktop, app)), 0.3);
}

// A song shows its waveform, not the cover that it holds: the window keeps the shape of sound, and neither a
// screenshot nor a clip is made of it.
TEST(Screenshot, SavesNothingOfASongWithACover) {
    const TempFolder films;
    const std::string cover = films / "cover.png";
    FFmpeg({"-f", "lavfi", "-i", "color=c=red:s=300x300", "-frames:v", "1", cover});
    const std::string song = films / "song.mkv";
    FFmpeg({"-f", "lavfi", "-i", "sine=d=20", "-c:a", "flac", "-attach", cover, "-metadata:s:t", "mimetype=image/png",
            "-metadata:s:t", "filename=cover.png", song});
    const Desktop desktop;
    Peer app = desktop.launch({song});
    ASSERT_TRUE(Eventually([&] { return restarts(app) >= 1; })) << app.Log();
    const std::string size = desktop.size();
    desktop.xdotool({"key", "s", "r"});
    EXPECT_FALSE(Eventually([&] { return !desktop.home().Names("Pictures/Tovrel").empty(); }, 2s));
    desktop.xdotool({"key", "r"});
    EXPECT_FALSE(Eventually([&] { return films.Names().size() > 2 || desktop.size() != size; }, 3s))
        << desktop.size() << " from " << size;
    const auto [width, height] = std::pair(std::stoi(size), std::stoi(size.substr(size.find('x') + 1)));
    EXPECT_NE(width, height) << size;
}

}  // namespace
}  // namespace tovrel::native
