/*
 * Answers tooltip events before their widgets see them: the text under the pointer is looked up,
 * put into the desktop's wording, escaped and shown as an HTML paragraph. An event without text
 * passes on to the widget.
 */
#include "native/widgets/PlainToolTips.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

#include "native/desktop/Wording.h"

namespace tovrel::native {
namespace {

QString toolTipAt(const QWidget& widget, QPoint point) {
    // An item view gets this event on its viewport, so the view is the parent.
    const auto* view = qobject_cast<QAbstractItemView*>(widget.parentWidget());
    if (view && view->viewport() == &widget) {
        return view->indexAt(point).data(Qt::ToolTipRole).toString();
    }
    if (const auto* menu = qobject_cast<const QMenu*>(&widget)) {
        const QAction* item = menu->actionAt(point);
        return item && menu->toolTipsVisible() ? item->toolTip() : QString();
    }
    return widget.toolTip();
}

}  // namespace

bool PlainToolTips::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipAt(*widget, help->pos());
    if (text.isEmpty()) {
        return false;
    }
    constexpr qsizetype kLongestUnwrapped = 100;
    // Both styles keep line breaks, but 101 characters may also wrap where 100 may not.
    const QString wrapping = text.size() > kLongestUnwrapped ? "pre-wrap" : "pre";
    // Both arguments go in with one call, so a "%1" in the text is not taken for a placeholder.
    const QString html = QString("<p style='white-space:%1'>%2</p>").arg(wrapping, wording(text).toHtmlEscaped());
    QToolTip::showText(help->globalPos(), html, widget);
    event->accept();
    return true;
}

}  // namespace tovrel::native
