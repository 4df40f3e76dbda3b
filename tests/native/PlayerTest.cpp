#include "native/player/Player.h"

#include "native/Offscreen.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

// What is read when a file has loaded, or when its video has changed shape, belongs to that file, though the player is
// not asked for it then.
TEST(Player, KeepsValuesCurrentAtTheEventsThatTheyAreReadOn) {
    QApplication application = offscreenApplication();
    const TempFolder films;
    Player player;
    player.keep("track-list");
    player.keep("video-out-params");
    ASSERT_TRUE(createQuietPlayer(player, {}));

    int loads = 0;
    qsizetype tracksAtLoad = -1;
    qint64 widthAtLoad = -1;
    qint64 widthAtReshape = -1;
    QObject::connect(&player, &Player::fileLoaded, [&] {
        ++loads;
        tracksAtLoad = player.current("track-list").toList().size();
        widthAtLoad = player.current("video-out-params").toMap().value("dw", 0).toLongLong();
    });
    QObject::connect(&player, &Player::videoReconfigured,
                     [&] { widthAtReshape = player.current("video-out-params").toMap().value("dw", 0).toLongLong(); });

    const struct {
        std::string file;
        qsizetype tracks;
        qint64 width;
    } cases[] = {
        {MakeVideo(films / "small.mkv"), 2, 160},
        {MakeVideo(films / "large.mp4", {.size = "320x180", .audio = false}), 1, 320},
        {MakeVideo(films / "small again.mkv"), 2, 160},
    };
    for (const auto& [file, tracks, width] : cases) {
        SCOPED_TRACE(file);
        const int loaded = loads;
        player.command({"loadfile", QString::fromStdString(file)});
        ASSERT_TRUE(settles([&] { return loads > loaded; }));
        EXPECT_EQ(tracksAtLoad, tracks);
        EXPECT_TRUE(settles([&] { return widthAtReshape == width; })) << widthAtReshape;
        // Loaded before its first frame is decoded, a file has no shape yet, or already its own.
        EXPECT_TRUE(widthAtLoad == width || widthAtLoad == 0) << widthAtLoad;
    }
}

}  // namespace
}  // namespace tovrel::native
