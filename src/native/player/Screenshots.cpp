#include "native/player/Screenshots.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <filesystem>
#include <system_error>

#include "base/Defer.h"
#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "native/player/Playback.h"
#include "native/player/RemotePlayback.h"
#include "native/widgets/Background.h"
#include "native/window/InputRouter.h"
#include "native/window/MainMenu.h"
#include "native/window/MainWindow.h"
#include "native/window/Notices.h"
#include "platform/Rename.h"

namespace tovrel::native {
namespace {

const QString kNoPictureText = "This file is sound alone: it has no picture to save";

}  // namespace

namespace {

/// Why a file could not be saved, in the system's words where it has them: the temporary name means nothing to the
/// user.
std::string Reason(const Error& error) {
    const int code = error.SystemCode();
    return code ? std::generic_category().message(code) : error.text();
}

/// Writes the picture under a temporary name, and publishes it under the path, or with a number after its name when
/// that is taken, as when the clock has gone back: an older screenshot is never replaced.
Result<std::string> SaveUnderNewName(const QByteArray& png, const std::string& path) {
    const std::string folder = path::Dir(path);
    TRY_ASSIGN(OpenFile temporary, OpenFile::CreateUnique(folder, ".tovrel-screenshot-", ".png"));
    const Defer removeTemporary([&] {
        if (temporary.CheckNamed()) {
            std::ignore = Remove(temporary.path());
        }
    });
    TRY(temporary.Write({png.constData(), static_cast<std::size_t>(png.size())}));
    TRY(temporary.Sync());
    const std::string extension = path::Extension(path);
    const std::string name = path::Base(path);
    return platform::PublishNumbered(temporary, folder, name.substr(0, name.size() - extension.size()), extension);
}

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
        [image = std::move(image), path]() -> Result<QString> {
            QByteArray png;
            QBuffer buffer(&png);
            if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
                return Fail("the picture could not be encoded");
            }
            TRY_ASSIGN(const std::string saved, SaveUnderNewName(png, QFile::encodeName(path).toStdString()));
            return QFile::decodeName(QByteArray::fromStdString(saved));
        },
        [this](const Result<QString>& saved) {
            notices_.showStatus(saved ? "Screenshot → " + *saved
                                      : "Could not save the screenshot: " +
                                            QString::fromStdString(Reason(saved.error())));
            emit written(saved ? *saved : QString());
        });
}

}  // namespace tovrel::native
