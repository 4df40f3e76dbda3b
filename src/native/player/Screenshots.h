#pragma once

#include <QImage>
#include <QObject>

namespace tovrel::native {

class InputRouter;
class MainMenu;
class MainWindow;
class Notices;
class Playback;

/// Saves the frame on screen, or the one on the remote output, as a PNG file in Pictures/Tovrel.
class Screenshots : public QObject {
    Q_OBJECT

public:
    Screenshots(MainWindow& window, Playback& playback, Notices& notices, InputRouter& input, MainMenu& menu);

    /// Only while a file is loaded.
    void screenshot();
    void saveScreenshot(const QString& path);
    /// Encodes and writes in the background.
    void writeScreenshot(QImage image, const QString& path);

signals:
    /// A screenshot has been written, or has failed when the path is empty.
    void written(const QString& path);

private:
    MainWindow& window_;
    Playback& playback_;
    Notices& notices_;
};

}  // namespace tovrel::native
