#include "native/player/Screenshots.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

#include "native/player/Playback.h"
#include "native/player/RemotePlayback.h"
#include "native/widgets/Background.h"
#include "native/window/InputRouter.h"
#include "native/window/MainMenu.h"
#include "native/window/MainWindow.h"
#include "native/window/Notices.h"

namespace tovrel::native {
namespace {

const QString kNoPictureText = "This file is sound alone: it has no picture to save";

}  // namespace

Screenshots::Screenshots(MainWindow& window, Playback& playback, Notices& notices, InputRouter& input, MainMenu& menu)
    : window_(window), playback_(playback), notices_(notices) {
    connect(&input, &InputRouter::screenshotRequested, this, &Screenshots::screenshot);
    connect(&menu.screenshot, &QAction::triggered, this, &Screenshots::screenshot);
}

void Screenshots::screenshot() {
    if (!playback_.loaded()) {
        return;
    }
    // The window shows no picture of sound alone, not even a cover the file holds.
    if (playback_.audioOnly() && !playback_.usingAirPlay()) {
        notices_.showStatus(kNoPictureText);
        emit written({});
        return;
    }
    const QString folder = QDir::home().filePath("Pictures/Tovrel");
    std::error_code failure;
    std::filesystem::create_directories(folder.toStdString(), failure);
    if (failure) {
        notices_.error("Could not create the folder " + folder + ": " + QString::fromStdString(failure.message()));
        return;
    }
    // In the C locale, so that the name has the same digits in every language.
    const QString time = QLocale::c().toString(QDateTime::currentDateTime(), "yyyy-MM-dd HH.mm.ss.zzz");
    saveScreenshot(QDir(folder).filePath("Tovrel " + time + ".png"));
}

void Screenshots::saveScreenshot(const QString& path) {
    if (playback_.usingAirPlay()) {
        playback_.remoteOutput()->captureFrame([this, owner = QPointer(this), path](const QImage& image) {
            if (!owner) {
                return;
            }
            if (image.isNull()) {
                notices_.showStatus("Could not capture the AirPlay frame");
                emit written({});
            } else {
                writeScreenshot(image, path);
            }
        });
        return;
    }
    QImage frame = window_.stage.video.copyFrame();
    if (frame.isNull()) {
        notices_.error("No video frame is available yet");
        emit written({});
        return;
    }
    writeScreenshot(std::move(frame), path);
}

void Screenshots::writeScreenshot(QImage image, const QString& path) {
    runInBackground(
        this,
        [image = std::move(image), path] {
            QSaveFile file(path);
            return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
        },
        [this, path](bool saved) {
            notices_.showStatus(saved ? "Screenshot → " + path : "Could not save the screenshot");
            emit written(saved ? path : QString());
        });
}

}  // namespace tovrel::native
