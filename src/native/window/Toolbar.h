#pragma once

#include "native/widgets/Button.h"
#include "native/widgets/Label.h"

namespace tovrel::native {

/// The application's name beside that of the open source or the playing file.
class TovrelHeader : public QWidget {
public:
    explicit TovrelHeader(QWidget* parent);

    Label brand{"TOVREL", theme::font(14, QFont::DemiBold), theme::brightText(), this};
    Label connectionLabel{{}, theme::font(12), theme::dimText(), this};

protected:
    void resizeEvent(QResizeEvent* event) override;
};

/// The band at the top of the normal window: the header and the four ways to open a source.
class Toolbar : public QWidget {
public:
    static constexpr int kHeight = 52;

    explicit Toolbar(QWidget* parent);

    TovrelHeader header{this};
    Button urlButton{"Open URL…", this};
    Button torrentButton{"Torrent…", this};
    Button localButton{"Open Local…", this};
    Button connectButton{"Connect…", this};

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace tovrel::native
