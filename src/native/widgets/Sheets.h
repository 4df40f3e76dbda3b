#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>

namespace tovrel::native {

/// Shows the dialogs of one window, one at a time and without blocking: a second waits its turn.
class Sheets : public QObject {
    Q_OBJECT

public:
    explicit Sheets(QWidget& window);
    ~Sheets() override;

    /// Takes a `Sheet`, a `FilePanel` or any other dialog, and deletes it after it has closed.
    void present(std::unique_ptr<QDialog> dialog);

    /// The dialog on screen, or null.
    QDialog* current() const { return current_; }

signals:
    void presented(QDialog* dialog);

private:
    void presentNext();

    QWidget& window_;
    QPointer<QDialog> current_;
    QList<QDialog*> waiting_;
};

}  // namespace tovrel::native
