#pragma once

#include <QLabel>

#include "native/widgets/Theme.h"

namespace tovrel::native {

/// A label that shows its text as written, in this desktop's wording: one line cut in the middle or, after
/// `setWordWrap(true)`, as many lines as it takes.
class Label : public QLabel {
public:
    Label(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    /// Lays a rounded plate under a single line, as wide as the text, for labels that float over the video.
    void setPlate(const QColor& color, int cornerRadius);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    QColor plateColor_;
    int plateRadius_ = 0;
};

/// An empty wrapping label in the text style of list rows, owned by `parent`.
Label* TovrelWrappingLabel(QWidget* parent);

}  // namespace tovrel::native
