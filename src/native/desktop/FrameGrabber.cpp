#include "native/desktop/FrameGrabber.h"

#include <chrono>
#include <cmath>

namespace tovrel::native {

namespace {

constexpr auto kPatience = std::chrono::seconds(22);
/// The player stands this close to the asked moment once it has sought there.
constexpr double kLanding = 0.5;

}  // namespace

FrameGrabber::FrameGrabber() {
    patience_.setSingleShot(true);
    connect(&patience_, &QTimer::timeout, this, [this] { finish(QImage()); });
}

FrameGrabber::~FrameGrabber() {
    cancel();
}

bool FrameGrabber::create() {
    if (created_) {
        return true;
    }
    created_ = player_.create({
        {"vo", "null"},
        {"aid", "no"},
        {"sid", "no"},
        {"config", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"ytdl", "no"},
        {"keep-open", "yes"},
        {"pause", "yes"},
        {"hr-seek", "yes"},
    });
    if (!created_) {
        return false;
    }
    connect(&player_, &Player::playbackRestarted, this, [this] {
        // A restart of the load that a later grab replaced is not this grab's.
        const QVariant time = player_.read("time-pos");
        if (done_ && player_.readText("path") == url_ && time.isValid() &&
            std::abs(time.toDouble() - seconds_) <= kLanding) {
            finish(picture());
        }
    });
    connect(&player_, &Player::fileEnded, this, [this](Player::EndReason reason, const QString&) {
        if (reason == Player::EndReason::Failed && player_.readText("path").isEmpty()) {
            finish(QImage());
        }
    });
    return true;
}

void FrameGrabber::grab(const QString& url, double seconds, std::function<void(const QImage&)> done) {
    finish(QImage());
    if (!create()) {
        done(QImage());
        return;
    }
    done_ = std::move(done);
    url_ = url;
    seconds_ = std::max(seconds, 0.0);
    player_.command({"loadfile", url, "replace", QString("start=%1").arg(std::max(seconds, 0.0), 0, 'f', 3)});
    patience_.start(kPatience);
}

void FrameGrabber::cancel() {
    finish(QImage());
}

void FrameGrabber::finish(const QImage& image) {
    patience_.stop();
    if (auto done = std::exchange(done_, nullptr)) {
        // The server has enough readers without one that waits for nothing.
        player_.command({"stop"});
        done(image);
    }
}

QImage FrameGrabber::picture() {
    const QVariantMap raw = player_.run({"screenshot-raw", "video"}).toMap();
    const int width = raw.value("w").toInt();
    const int height = raw.value("h").toInt();
    const qsizetype stride = raw.value("stride").toLongLong();
    const QByteArray data = raw.value("data").toByteArray();
    if (raw.value("format").toString() != "bgr0" || width <= 0 || height <= 0 || stride < 4 * width ||
        data.size() < stride * height) {
        return {};
    }
    // Little-endian blue, green, red and a padding byte are what QImage keeps as RGB32.
    return QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, QImage::Format_RGB32).copy();
}

}  // namespace tovrel::native
