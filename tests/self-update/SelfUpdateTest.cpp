#include <algorithm>
#include <csignal>

#include "base/FileSystem.h"
#include "base/Path.h"
#include "base/Text.h"
#include "native/Desktop.h"
#include "update/Bundle.h"
#include "update/ReleaseFixture.h"
#include "update/Workspace.h"

namespace tovrel::update {
namespace {

/// Of the menu button beside the window's own buttons, in the main window.
constexpr int kMenuButtonX = 112;
constexpr int kMenuButtonY = 26;
/// Of the update panel's primary button, in the panel.
constexpr int kPrimaryX = 222 + 194 / 2;
constexpr int kPrimaryY = 190 - 20 - 32 / 2;

/// The installed Tovrel and its helper are the real programs, at build 1, and updated through the window.
class SelfUpdate : public ReleaseFixture {
protected:
    SelfUpdate() : ReleaseFixture({.app = "update-test-Tovrel", .helper = "update-test-TovrelUpdater"}) {}

    /// The helper and the apps that it starts leave the session of the first app, so they are ended here.
    ~SelfUpdate() override {
        for (const pid_t process : RunningFrom(folder_.path())) {
            ::kill(process, SIGKILL);
        }
    }

    Peer StartInstalled(std::map<std::string, std::string> environment = {}) const {
        environment.emplace("TEST_ORIGIN", nginx_.TlsUrl(""));
        return desktop_.run({ProgramIn(installed_, kAppName)}, std::move(environment));
    }

    int VisibleWindows() const {
        return int(Split(desktop_.xdotool({"search", "--onlyvisible", "--class", "."}), "\n").size());
    }

    bool Requested(std::string_view path) const {
        return std::ranges::any_of(nginx_.Requests(), [&](const std::string& line) {
            return Contains(line, path) && Contains(line, " 200 ");
        });
    }

    /// Chooses "Check for Updates…" from the menu of the main window, which has to be the active one.
    void ChooseCheckForUpdates() const {
        ASSERT_TRUE(Eventually([&] { return desktop_.title() == "Tovrel"; }));
        const int windows = VisibleWindows();
        desktop_.click(kMenuButtonX, kMenuButtonY);
        ASSERT_TRUE(Eventually([&] { return VisibleWindows() > windows; }));
        desktop_.xdotool({"key", "Down", "Right", "Down", "Return"});
        ASSERT_TRUE(Eventually([&] { return desktop_.title() == "Tovrel Updates"; }));
    }

    /// Clicks the panel's primary button until that holds. The button shows only once the feed has answered or the
    /// download is verified; until then a click hits nothing.
    template <typename Condition>
    bool ClickPrimaryUntil(Condition done) const {
        return Eventually([&] {
            desktop_.click(kPrimaryX, kPrimaryY);
            return Eventually(done, 2s);
        });
    }

    /// Takes each step that the panel offers, until the app quits to be updated.
    void InstallThroughThePanel(Peer& app) const {
        ChooseCheckForUpdates();
        ASSERT_TRUE(ClickPrimaryUntil([&] { return Requested("/downloads/"); })) << app.Log();
        ASSERT_TRUE(ClickPrimaryUntil([&] { return !app.process().Running(); })) << app.Log();
        EXPECT_EQ(ErrorText(app.process().Wait()), "(no error)") << app.Log();
    }

    /// How much of the release the app has downloaded.
    std::int64_t Downloaded() const {
        const std::vector<std::string> workspaces = Workspaces();
        if (workspaces.empty()) {
            return 0;
        }
        const auto file = Stat(folder_ / path::Join("installed", workspaces[0], kArchiveFile));
        return file ? std::int64_t(file->size) : 0;
    }

    /// Quits the installed app that the helper started, as a person would.
    void QuitRestartedApp() const {
        const std::string program = ProgramIn(installed_, kAppName);
        const auto restarted = [&] { return !RunningFrom(program).empty(); };
        ASSERT_TRUE(Eventually(restarted));
        ASSERT_TRUE(Eventually([&] { return desktop_.title() == "Tovrel"; }));
        desktop_.xdotool({"key", "ctrl+q"});
        EXPECT_TRUE(Eventually([&] { return !restarted(); }));
    }

    /// The restored app tells the user, and then nothing of the update is left.
    void ExpectRolledBack(const std::string& newApp) {
        MakeBundle("built", BuildNumber(2), {.app = "update-test-app", .helper = "update-test-TovrelUpdater"});
        Publish();
        Peer app = StartInstalled({{"TEST_NEW_APP", newApp}});
        InstallThroughThePanel(app);

        // The notice is a sheet over the restored app's window.
        ASSERT_TRUE(Eventually([&] { return desktop_.size().starts_with("420x"); }, 120s)) << desktop_.size();
        ExpectInstalled("1");
        EXPECT_TRUE(Eventually([&] { return Workspaces().empty(); })) << testing::PrintToString(Workspaces());
        desktop_.xdotool({"key", "Return"});
        ASSERT_TRUE(Eventually([&] { return desktop_.size() == "1180x760"; })) << desktop_.size();
        QuitRestartedApp();
    }

    const native::Desktop desktop_;
};

TEST_F(SelfUpdate, RestartsAsTheNewVersionAndLeavesNoWorkspace) {
    Publish();
    Peer app = StartInstalled();
    InstallThroughThePanel(app);
    EXPECT_TRUE(Eventually([&] { return Workspaces().empty(); }, 90s));
    ExpectInstalled("2");
    QuitRestartedApp();
}

TEST_F(SelfUpdate, ClosingThePanelCancelsAndQuittingInstallsNothing) {
    Publish();
    folder_.Write("site/throttle", "");
    Peer app = StartInstalled();
    ChooseCheckForUpdates();
    ASSERT_TRUE(ClickPrimaryUntil([&] { return Downloaded() > 0; })) << app.Log();

    // The window manager's close, as from the panel's title bar.
    desktop_.xdotool({"key", "alt+F4"});
    EXPECT_TRUE(Eventually([&] { return desktop_.title() == "Tovrel"; })) << desktop_.title();
    EXPECT_TRUE(Eventually([&] { return Workspaces().empty(); }));
    // nginx writes its line once the app has hung up.
    std::string download;
    EXPECT_TRUE(Eventually([&] {
        const auto requests = nginx_.Requests();
        const auto found = std::ranges::find_if(requests, [](auto& line) { return Contains(line, "/downloads/"); });
        download = found == requests.end() ? "" : *found;
        return !download.empty();
    })) << "the download goes on";
    EXPECT_LT(std::stoll(std::string(Split(download, " ").at(3))), std::int64_t(Must(Stat(folder_ / Archive())).size));

    ChooseCheckForUpdates();
    desktop_.xdotool({"key", "ctrl+q"});
    EXPECT_TRUE(Eventually([&] { return !app.process().Running(); }));
    EXPECT_EQ(ErrorText(app.process().Wait()), "(no error)") << app.Log();
    EXPECT_TRUE(Workspaces().empty());
    EXPECT_EQ(folder_.Names("installed"), std::vector<std::string>{"Tovrel.app"}) << "no helper ever ran";
    ExpectInstalled("1");
}

TEST_F(SelfUpdate, RollsBackAVersionThatExitsAtOnce) {
    ExpectRolledBack("exit");
}

TEST_F(SelfUpdate, RollsBackAVersionThatNeverReportsHealthy) {
    ExpectRolledBack("hang");
}

}  // namespace
}  // namespace tovrel::update
