/*
 * Checks that closing the app ends a stalled thumbnail and a running search quickly, leaving no
 * child process, open source or partial thumbnail behind.
 */
#include <sys/wait.h>

#include "support/Media.h"
#include "support/Test.h"
#include "support/app/FarFolder.h"
#include "support/app/TestApp.h"

namespace tovrel::app {
namespace {

bool HasChildProcess() {
    siginfo_t info{};
    // The call fails only when there is no child at all. WNOHANG keeps it from waiting for a
    // running one, and WNOWAIT leaves an ended one to be collected by its owner, so a child that
    // nobody has collected still counts.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

TEST(BrowserShutdown, EndsStalledThumbnailsAndASearchPromptly) {
    const TempFolder home;
    const TempFolder media;
    MakeVideo(media / "a.mp4");
    for (int folder = 0; folder < 200; ++folder) {
        media.Write(std::to_string(folder) + "/a.mp4", "x");
    }
    const auto far = std::make_shared<FarFolder>();
    far->stalled = true;

    TestApp app(home.path());
    app.app().OpenSource(far, media.path());
    app.Send("search", {{"text", "a"}, {"recursive", true}, {"query", 1}});
    // Closing before FFmpeg has started would prove nothing.
    ASSERT_TRUE(Eventually(HasChildProcess));

    // FFmpeg by itself would give up after ten seconds.
    const TimePoint begun = Clock::now();
    app.app().Close();
    EXPECT_LT(Clock::now() - begun, 8s);
    EXPECT_FALSE(HasChildProcess());
    // The source may be closed a little after Close returns, so this waits.
    EXPECT_TRUE(Eventually([&] { return far->closed.load(); }));
    EXPECT_TRUE(home.Names("Tovrel/thumbnails").empty());
}

}  // namespace
}  // namespace tovrel::app
