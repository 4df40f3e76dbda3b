/*
 * Queues dialogs for one window: `present` takes ownership and appends, and `presentNext` opens
 * the first in line when none is current. The close of one dialog triggers the next.
 */
#include "native/widgets/Sheets.h"

namespace tovrel::native {

Sheets::Sheets(QWidget& window) : window_(window) {}

Sheets::~Sheets() {
    qDeleteAll(waiting_);
    delete current_;
}

void Sheets::present(std::unique_ptr<QDialog> dialog) {
    dialog->setParent(&window_, dialog->windowFlags());
    waiting_.append(dialog.release());
    presentNext();
}

void Sheets::presentNext() {
    if (current_ || waiting_.isEmpty()) {
        return;
    }
    current_ = waiting_.takeFirst();
    connect(current_, &QDialog::finished, this, [this, dialog = current_.data()] {
        dialog->disconnect(this);
        dialog->deleteLater();
        current_ = nullptr;
        // Queued, so that slots still running for this close, such as those of `Sheet::answered`,
        // finish before another dialog opens.
        QMetaObject::invokeMethod(this, &Sheets::presentNext, Qt::QueuedConnection);
    });
    current_->open();
    emit presented(current_);
}

}  // namespace tovrel::native
