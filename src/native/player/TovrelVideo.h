#pragma once

#include <QImage>
#include <QWidget>

struct mpv_render_context;

namespace tovrel::native {

class Player;
class VideoSurface;

/// Shows a player's picture, drawn when libmpv has a new frame. It must be destroyed before that player.
///
/// With a graphics processor, libmpv draws through OpenGL. Where OpenGL is itself drawn by the processor, libmpv's
/// own software renderer is used instead: it costs a third as much there, and spares the window the composition
/// of an OpenGL picture with its widgets, which on such a renderer costs as much again as the picture itself.
class TovrelVideo : public QWidget {
    Q_OBJECT

public:
    enum class Renderer { OpenGL, Software };

    /// Whether this computer draws OpenGL in software. Asked once.
    static Renderer machineRenderer();

    explicit TovrelVideo(QWidget* parent = nullptr, Renderer renderer = machineRenderer());
    ~TovrelVideo() override;

    /// The render context is made now or, if the view has never been shown, when it is.
    void setPlayer(Player& player);
    /// The render context exists. A file loaded before that has no picture.
    bool rendering() const { return renderer_ != nullptr; }

    /// The current frame at the view's size in device pixels; null when there is no render context or no room.
    QImage copyFrame();

signals:
    void keyPressed(const QKeyEvent& event);
    void doubleClicked();
    void failed(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class VideoSurface;

    void prepareRenderer();
    void showNextFrame();
    /// Only for the software renderer: turns the picture of the file just loaded as its display matrix says.
    void turnUpright();
    void mapToDisplayRange();
    void renderFrame(bool skip);
    void renderPicture(bool skip);

    /// Only for OpenGL: the widget that libmpv draws into, which lies under everything that this view holds.
    VideoSurface* surface_ = nullptr;
    Player* player_ = nullptr;
    mpv_render_context* renderer_ = nullptr;
    /// Only for the software renderer: the latest frame.
    QImage picture_;
    /// The filter that turns the current file's picture upright; empty when none is needed.
    QString uprightFilter_;
    /// The transfer of the high dynamic range that the filters map, if any.
    QString toneMap_;
};

}  // namespace tovrel::native
