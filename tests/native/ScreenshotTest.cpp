#include <gmock/gmock.h>

#include "native/Desktop.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

/// The mean colour of a picture, as red, green and blue bytes.
std::string meanColour(const std::string& picture) {
    return FFmpeg({"-i", picture, "-vf", "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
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
    const auto stands = [&] {
        const std::string picture = desktop.picture();
        return !Eventually([&] { return desktop.picture() != picture; }, 1s);
    };
    ASSERT_TRUE(Eventually(stands));
    desktop.xdotool({"key", "s"});

    const std::string folder = desktop.home() / "Pictures/Tovrel";
    ASSERT_TRUE(Eventually([&] { return desktop.home().Names("Pictures/Tovrel").size() == 1; })) << app.Log();
    const std::string name = desktop.home().Names("Pictures/Tovrel").front();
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
