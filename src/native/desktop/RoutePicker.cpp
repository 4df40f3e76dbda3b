/*
 * Opens a menu of the found receivers below the button and emits chosen() with the one picked.
 * Each opening calls search(), which also retries a failed search, and builds a new menu. While
 * the menu is visible, fillList() runs again at each change the search reports.
 */
#include "native/desktop/RoutePicker.h"

#include <QTimer>

namespace tovrel::native {

RoutePicker::RoutePicker(QWidget* parent) : Button("Choose a Receiver…", parent) {
    connect(this, &QPushButton::clicked, this, &RoutePicker::presentRoutes);
    connect(&receivers_, &Receivers::changed, this, [this] {
        if (list_ && list_->isVisible()) {
            fillList();
        }
    });
}

RoutePicker::~RoutePicker() = default;

void RoutePicker::presentRoutes() {
    if (list_ && list_->isVisible()) {
        return;
    }
    emit willBeginPresentingRoutes();
    // search() can emit changed() before it returns. No list is visible yet, so the handler skips
    // it, and the fillList() below shows the outcome.
    receivers_.search();
    list_ = std::make_unique<QMenu>(this);
    list_->setMinimumWidth(width());
    connect(list_.get(), &QMenu::aboutToHide, this, [this] {
        // After the chosen item has been acted on.
        QTimer::singleShot(0, this, [this] { emit didEndPresentingRoutes(); });
    });
    fillList();
    list_->popup(mapToGlobal(QPoint(0, height())));
}

void RoutePicker::fillList() {
    list_->clear();
    for (const Receiver& receiver : receivers_.receivers()) {
        const QString title = receiver.model.isEmpty() ? receiver.name : receiver.name + " · " + receiver.model;
        // The receiver is captured by value, since a later publish replaces the vector it came
        // from.
        list_->addAction(title, this, [this, receiver] { emit chosen(receiver); });
    }
    if (const QString status = receivers_.statusText(); !status.isEmpty()) {
        list_->addAction(status)->setEnabled(false);
    }
}

}  // namespace tovrel::native
