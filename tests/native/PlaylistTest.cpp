#include <fmt/ranges.h>

#include <algorithm>

#include "base/Text.h"
#include "native/Desktop.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Test.h"
#include "support/peers/Nginx.h"

namespace tovrel::native {
namespace {

/// The playlist of the real app, driven with the pointer and the keys alone. The window keeps its first size of
/// 1180 by 760 until something plays, and the places below are in its coordinates.
class PlaylistWindow : public testing::Test {
protected:
    static constexpr int kRowX = 150;
    /// Rows of the browser, while the playlist takes the lower part of the sidebar.
    static int browserRow(int row) { return 154 + 57 * row; }
    /// Rows of the playlist, and the free space below them.
    static int playlistRow(int row) { return 537 + 45 * row; }
    static constexpr int kBelowRows = 700;
    static constexpr int kSaveButtonX = 246;
    static constexpr int kHeaderY = 495;

    void SetUp() override {
        ASSERT_TRUE(Eventually([&] { return desktop.title() == "Tovrel"; })) << app.Log();
        window = desktop.xdotool({"getactivewindow"});
        // The first row of the browser has something in it once the folder is listed.
        const auto firstRow = [&] { return desktop.picture(230, 70 + 130, 280, 46); };
        const std::string empty = desktop.picture(230, 70 + 420, 280, 46);
        ASSERT_TRUE(Eventually([&] { return firstRow() != empty; })) << app.Log();
    }

    std::vector<std::string> pointAt(int x, int y) const {
        return {"mousemove", "--window", window, std::to_string(x), std::to_string(y), "sleep", "0.15"};
    }

    /// Presses at one point and lets go at another, moving in steps as a hand does.
    void drag(int fromY, int toY) const {
        std::vector<std::string> gesture = pointAt(kRowX, fromY);
        gesture.insert(gesture.end(), {"mousedown", "1"});
        for (int step = 1; step <= 4; ++step) {
            const std::vector<std::string> move = pointAt(kRowX + 3 * step, fromY + (toY - fromY) * step / 4);
            gesture.insert(gesture.end(), move.begin(), move.end());
        }
        const std::vector<std::string> rest = pointAt(kRowX, toY);
        gesture.insert(gesture.end(), rest.begin(), rest.end());
        gesture.insert(gesture.end(), {"mouseup", "1", "sleep", "0.3"});
        desktop.xdotool(gesture);
    }

    /// Another program that offers the target as a file manager does. It has to stay until the window has read what
    /// was dropped.
    Peer fileManager(const std::string& target) const { return desktop.launchHelper({"tovrel-drag-source", target}); }

    /// Drags from that program to the space below the rows.
    void dropFrom(const Peer& files) const {
        ASSERT_TRUE(Eventually([&] { return Contains(files.Log(), "READY"); })) << files.Log();
        const std::string source = desktop.xdotool({"search", "--name", "^Files$"});
        std::vector<std::string> gesture = {"mousemove", "--window", source,      "80", "40",
                                            "sleep",     "0.2",      "mousedown", "1"};
        for (const int y : {600, 650, kBelowRows, kBelowRows + 2}) {
            const std::vector<std::string> move = pointAt(kRowX, y);
            gesture.insert(gesture.end(), move.begin(), move.end());
        }
        gesture.insert(gesture.end(), {"mouseup", "1"});
        desktop.xdotool(gesture);
        EXPECT_TRUE(Eventually([&] { return Contains(files.Log(), "DROPPED 1"); })) << files.Log();
    }

    /// The local files of a saved playlist, in order.
    static std::vector<std::string> entries(const std::string& playlist) {
        std::vector<std::string> files;
        std::size_t at = 0;
        while ((at = playlist.find("file://", at)) != std::string::npos) {
            const std::size_t end = playlist.find('\n', at);
            const std::string path = playlist.substr(at, end - at);
            files.push_back(path.substr(path.rfind('/') + 1));
            at = end;
        }
        return files;
    }

    TempFolder films;
    TempFolder elsewhere;
    const std::string first = MakeVideo(films / "a.mkv", {.seconds = 60});
    const std::string shortest = MakeVideo(films / "b.mkv", {.seconds = 2});
    const std::string third = MakeVideo(films / "c.mkv", {.seconds = 60});
    const std::string dropped = MakeVideo(elsewhere / "d.mkv", {.seconds = 60});
    const Desktop desktop;
    Peer app = desktop.launch({films.path()});
    std::string window;
};

TEST_F(PlaylistWindow, TakesRowsFromTheBrowserAndFilesFromElsewhereReordersSavesAndPlaysOn) {
    desktop.xdotool({"key", "ctrl+shift+p"});
    drag(browserRow(0), kBelowRows);
    drag(browserRow(2), kBelowRows);
    drag(browserRow(1), playlistRow(0) - 17);
    drag(playlistRow(0), kBelowRows);

    const Peer files = fileManager(dropped);
    dropFrom(files);

    desktop.click(kRowX, playlistRow(1));
    desktop.xdotool({"key", "Delete"});
    desktop.click(kSaveButtonX, kHeaderY);
    ASSERT_TRUE(Eventually([&] { return !desktop.title().starts_with("Tovrel"); })) << app.Log();
    desktop.xdotool({"key", "ctrl+a"});
    desktop.xdotool({"type", films / "list.m3u8"});
    desktop.xdotool({"key", "Return"});
    const auto saved = [&] {
        return std::ranges::count(films.Names(), "list.m3u8") == 1 && !films.Read("list.m3u8").empty();
    };
    ASSERT_TRUE(Eventually(saved)) << fmt::format("{}", fmt::join(films.Names(), " "));
    EXPECT_EQ(entries(films.Read("list.m3u8")), (std::vector<std::string>{"a.mkv", "b.mkv", "d.mkv"}));

    // The short item ends and the next one follows by itself.
    ASSERT_TRUE(Eventually([&] { return desktop.title() == "Tovrel"; }));
    desktop.click(kRowX, playlistRow(1), 2);
    EXPECT_TRUE(Eventually([&] { return desktop.title() == "Tovrel — b.mkv"; })) << desktop.title();
    EXPECT_TRUE(Eventually([&] { return desktop.title() == "Tovrel — d.mkv"; })) << desktop.title();
}

TEST_F(PlaylistWindow, AsksForTheLoginThatAnItemNeedsAndPlaysIt) {
    const Nginx server(films.path());
    desktop.xdotool({"key", "ctrl+shift+p"});
    const Peer files = fileManager(server.Url("/auth/a.mkv"));
    dropFrom(files);
    desktop.click(kRowX, playlistRow(0), 2);
    constexpr int kUrlSheet = 508;
    ASSERT_TRUE(Eventually([&] { return desktop.size().starts_with(fmt::format("{}x", kUrlSheet)); })) << app.Log();
    desktop.xdotool({"type", "tester\tsecret"});
    desktop.xdotool({"key", "Return"});
    EXPECT_TRUE(Eventually([&] { return desktop.title() == "Tovrel — a.mkv"; })) << desktop.title();
}

}  // namespace
}  // namespace tovrel::native
