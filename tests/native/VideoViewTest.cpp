#include <gmock/gmock.h>

#include "native/Desktop.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

// Whichever renderer the computer calls for, the picture is shown, read back upright at the view's size, and grabbed
// with the widgets over it.
TEST(VideoView, ShowsThePictureWithEitherRenderer) {
    const TempFolder films;
    // Red above, blue below, so that a picture upside down shows.
    const std::string film = films / "red over blue.mkv";
    FFmpeg({"-f", "lavfi", "-i", "color=c=red:s=320x90:r=10:d=5", "-f", "lavfi", "-i", "color=c=blue:s=320x90:r=10:d=5",
            "-filter_complex", "[0:v][1:v]vstack,format=yuv420p", "-c:v", "libx264", film});
    const Desktop desktop;
    for (const std::string renderer : {"opengl", "software"}) {
        SCOPED_TRACE(renderer);
        Peer probe = desktop.launchHelper({"tovrel-video-probe", renderer, film});
        ASSERT_TRUE(Eventually([&] { return !probe.process().Running(); })) << probe.Log();
        EXPECT_EQ(ErrorText(probe.process().Wait()), "(no error)") << probe.Log();
        EXPECT_THAT(probe.Log(), testing::HasSubstr("frame 320x180 red blue\n"));
        // The panel darkens the top of the window, and leaves its colour.
        EXPECT_THAT(probe.Log(), testing::HasSubstr("window red blue\n"));
    }
}

// A phone stores a portrait video as taken, with a display matrix that turns it upright. Each renderer shows it turned,
// as FFmpeg's own tools would.
TEST(VideoView, TurnsThePictureAsItsFileSays) {
    const TempFolder films;
    const auto taken = [&](const std::string& name, const char* stack) {
        FFmpeg({"-f", "lavfi", "-i", "color=c=red:s=80x90:r=10:d=5", "-f", "lavfi", "-i",
                "color=c=blue:s=80x90:r=10:d=5", "-filter_complex",
                std::string("[0:v][1:v]") + stack + ",format=yuv420p", "-c:v", "libx264", films / name});
        return films / name;
    };
    const std::string beside = taken("red beside blue.mp4", "hstack");
    const std::string over = taken("red over blue.mp4", "vstack");
    const struct {
        const std::string& film;
        int rotation;
        const char* shown;
    } cases[] = {{beside, 90, "blue red"}, {over, 180, "blue red"}, {beside, 270, "red blue"}};
    const Desktop desktop;
    for (const auto& turn : cases) {
        const std::string film = films / ("turned " + std::to_string(turn.rotation) + ".mp4");
        FFmpeg({"-i", turn.film, "-c", "copy", "-metadata:s:v", "rotate=" + std::to_string(turn.rotation), film});
        for (const std::string renderer : {"opengl", "software"}) {
            SCOPED_TRACE(renderer + " " + std::to_string(turn.rotation));
            Peer probe = desktop.launchHelper({"tovrel-video-probe", renderer, film});
            ASSERT_TRUE(Eventually([&] { return !probe.process().Running(); })) << probe.Log();
            EXPECT_EQ(ErrorText(probe.process().Wait()), "(no error)") << probe.Log();
            EXPECT_THAT(probe.Log(), testing::HasSubstr(std::string("frame 320x180 ") + turn.shown + "\n"));
        }
    }
}

}  // namespace
}  // namespace tovrel::native
