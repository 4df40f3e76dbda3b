#include "native/player/Playback.h"

#include <clocale>

#include "native/Offscreen.h"
#include "native/window/MainWindow.h"
#include "native/window/PlaybackDisplay.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

Event play(const std::string& session, const std::string& path) {
    return Event({{"session", QString::fromStdString(session)},
                  {"url", QString::fromStdString(path)},
                  {"name", QString::fromStdString(session)}});
}

// The player ends the old file only after it has been told to load the new one.
TEST(Playback, GoesOnLoadingTheFileThatReplacedAnother) {
    QApplication application = offscreenApplication();
    std::setlocale(LC_NUMERIC, "C");
    const TempFolder films;
    Player player;
    Playback playback(player);
    ASSERT_TRUE(player.create({{"ao", "null"}, {"vo", "null"}}));
    playback.receivePlay(play("first", MakeVideo(films / "first.mkv")));
    ASSERT_TRUE(settles([&] { return playback.loaded(); }));

    std::optional<bool> loadingAfterTheEnd;
    QObject::connect(&player, &Player::fileEnded, [&] { loadingAfterTheEnd = playback.loadingVideo(); });
    QString error;
    QObject::connect(&playback, &Playback::error, [&](const QString& message) { error = message; });
    playback.receivePlay(play("second", MakeVideo(films / "second.mkv")));
    ASSERT_TRUE(settles([&] { return loadingAfterTheEnd.has_value(); }));
    EXPECT_TRUE(*loadingAfterTheEnd);
    EXPECT_TRUE(settles([&] { return playback.loaded() && !playback.loadingVideo(); }));
    EXPECT_EQ(playback.playbackSession(), "second");
    EXPECT_EQ(error, "");
}

TEST(Playback, WelcomesAgainWhenATorrentIsStoppedWhilePrepared) {
    QApplication application = offscreenApplication();
    Player player;
    Playback playback(player);
    MainWindow window;
    const PlaybackDisplay display(window, playback);
    const Label& title = window.stage.emptyTitle;
    const QString welcome = title.text();

    playback.receivePreparing(Event({{"session", "1"}, {"name", "film.mkv"}}));
    EXPECT_EQ(title.text(), "Preparing video…");
    playback.receiveStop();
    EXPECT_EQ(title.text(), welcome);
    EXPECT_FALSE(title.isHidden());
    EXPECT_EQ(window.windowTitle(), "Tovrel");
}

}  // namespace
}  // namespace tovrel::native
