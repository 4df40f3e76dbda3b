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

}  // namespace
}  // namespace tovrel::native
