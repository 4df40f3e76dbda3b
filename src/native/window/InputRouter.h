#pragma once

#include <QObject>

class QKeyEvent;

namespace tovrel::native {

class MainWindow;
class OverlayChrome;
class Playback;
class WindowLayout;

/// Sees the keys and the pointer of the main window before any view does. It carries out the keys of playback and of
/// the display modes, and offers the others as signals.
class InputRouter : public QObject {
    Q_OBJECT

public:
    InputRouter(MainWindow& window, WindowLayout& layout, OverlayChrome& chrome, Playback& playback);

    void videoKey(const QKeyEvent& key);

signals:
    /// The direction is -1 or 1.
    void bufferedSeekRequested(int direction);
    /// Only while a file is loaded.
    void sceneSearchRequested(int direction);
    void screenshotRequested();
    void recordingRequested(bool gif);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool takeKey(const QKeyEvent& key);
    void seekBy(double seconds);

    MainWindow& window_;
    WindowLayout& layout_;
    OverlayChrome& chrome_;
    Playback& playback_;
};

}  // namespace tovrel::native
