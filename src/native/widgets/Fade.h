#pragma once

#include <QVariantAnimation>
#include <functional>

class QWidget;

namespace tovrel::native {

/// The opacity of a view with everything in it, as it is drawn now.
double alphaOf(const QWidget& view);
void setAlpha(QWidget& view, double alpha);

/// Fades views out together. A cancelled fade never completes, so a reveal cannot be undone by the fade it interrupted.
class Fade {
public:
    Fade();

    void start(const QList<QWidget*>& views, std::function<void()> completed);
    /// Leaves the views at the alpha they have reached.
    void cancel();
    bool running() const;

private:
    struct FadingView {
        QWidget* view;
        double startAlpha;
    };

    QVariantAnimation animation_;
    QList<FadingView> views_;
    std::function<void()> completed_;
};

}  // namespace tovrel::native
