// Plays a film in a video view that draws with the renderer named by the first argument ("opengl" or "software"),
// under a translucent panel, as the window does. Once the picture has come, it prints the frame's size and the colours
// a quarter of the way down and up, then those of the window as grabbed with its widgets, and exits.

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>

#include "native/player/Player.h"
#include "native/player/TovrelVideo.h"

namespace {

using tovrel::native::Player;
using tovrel::native::TovrelVideo;

const char* colourName(QColor colour) {
    const int red = colour.red(), green = colour.green(), blue = colour.blue();
    if (red > 2 * std::max(green, blue)) {
        return "red";
    }
    return blue > 2 * std::max(red, green) ? "blue" : "other";
}

QString colours(const QImage& image) {
    if (image.isNull()) {
        return "none";
    }
    const int x = image.width() / 2;
    return QString("%1 %2").arg(colourName(image.pixelColor(x, image.height() / 4)),
                                colourName(image.pixelColor(x, image.height() * 3 / 4)));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc != 3) {
        std::fprintf(stderr, "usage: tovrel-video-probe opengl|software FILM\n");
        return 2;
    }
    const auto renderer =
        QString(argv[1]) == "opengl" ? TovrelVideo::Renderer::OpenGL : TovrelVideo::Renderer::Software;

    // The view goes first, as the player must outlive its render context.
    Player player;
    QWidget window;
    window.resize(320, 180);
    TovrelVideo video(&window, renderer);
    video.setGeometry(window.rect());
    QWidget panel(&window);
    panel.setGeometry(0, 0, 320, 40);
    panel.setStyleSheet("background: rgba(0, 0, 0, 128)");
    window.show();

    if (!player.create({{"vo", "libmpv"}, {"ao", "null"}, {"keep-open", "yes"}, {"video-timing-offset", "0"}})) {
        return 1;
    }
    video.setPlayer(player);
    QObject::connect(&player, &Player::playbackRestarted, [&] {
        // A few frames later, so that the first one has been drawn.
        QTimer::singleShot(500, [&] {
            const QImage frame = video.copyFrame();
            std::printf("frame %dx%d %s\n", frame.width(), frame.height(), qPrintable(colours(frame)));
            std::printf("window %s\n", qPrintable(colours(window.grab().toImage())));
            std::fflush(stdout);
            QApplication::exit(0);
        });
    });
    player.command({"loadfile", argv[2]});
    return QApplication::exec();
}
