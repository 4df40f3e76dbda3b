#pragma once

#include <QPointer>

#include "native/player/TovrelVideo.h"
#include "native/window/ControlBar.h"

namespace tovrel::native {

/// The video and everything that lies over it. The members stand in stacking order, the lowest first.
class Stage : public Panel {
    Q_OBJECT

public:
    explicit Stage(QWidget* parent);

    /// Whether the control bar lies over the bottom of the video or below it.
    void setVideoUnderControls(bool under);
    /// Lays a view directly over the video, and keeps it at the video's frame. The caller shows and hides it.
    void addCover(QWidget& cover);

    /// The two texts in the middle of a stage that has no picture.
    void showMessage(const QString& title, const QString& detail);
    void restoreWelcome();
    void hideMessage();

    /// The notices make room for the recording badge: call this after showing or hiding it.
    void layoutNotices();

    TovrelVideo video{this};
    /// A cover, shown while the video plays on another device.
    Panel airplayPlaceholder{theme::white(0.045), this};
    Label emptyTitle{{}, theme::font(25, QFont::Medium), theme::brightText(), this};
    Label emptyDetail{{}, theme::font(13), theme::dimText(), this};
    ControlBar controls{this};
    /// Shown and faded by `OverlayChrome`; placed and filled by the owner of its cards.
    Panel seekPanel{theme::white(0.1, 0.96), this, 10};
    Label bufferLabel{{}, theme::digitsFont(10), theme::dimText(), this};
    Label status{{}, theme::font(11), theme::brightText(), this};
    Button downloadBadge{"Video saved · Show in Finder", this};
    Button recordBadge{{}, this};

signals:
    /// The video or the control bar has a new frame.
    void laidOut();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fillAirPlayPlaceholder();
    void layoutChildren();

    bool videoUnderControls_ = false;
    QList<QPointer<QWidget>> covers_;
};

}  // namespace tovrel::native
