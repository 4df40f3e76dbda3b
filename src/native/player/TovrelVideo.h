#pragma once

#include <QOpenGLWidget>

struct mpv_render_context;

namespace tovrel::native {

class Player;

/// Shows a player's picture, drawn when libmpv has a new frame. It must be destroyed before that player.
class TovrelVideo : public QOpenGLWidget {
    Q_OBJECT

public:
    explicit TovrelVideo(QWidget* parent = nullptr);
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
    void initializeGL() override;
    void paintGL() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void prepareOpenGL();
    void showNextFrame();
    void renderFrame(bool skip);

    Player* player_ = nullptr;
    mpv_render_context* renderer_ = nullptr;
};

}  // namespace tovrel::native
