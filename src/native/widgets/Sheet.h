#pragma once

#include <QDialog>

namespace tovrel::native {

class Button;
class Label;

/// A question put over a window: a message, an explanation, optional fields and a row of buttons. Return chooses the
/// first button and Escape none. `Sheets::present` shows it.
class Sheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDismissed = -1;

    Sheet(const QString& message, const QString& informativeText, const QStringList& buttonTitles = {"OK"});

    /// Puts a view between the text and the buttons, and owns it. A view without a layout keeps the size it has.
    void setAccessory(QWidget* accessory);

    QString message() const;
    QString informativeText() const;
    Button& button(int index) const { return *buttons_.at(index); }

    /// Calls back, once the sheet has closed, when it was ended by that button. The accessory is still there to read.
    void onButton(int index, std::function<void()> chosen);

    void done(int result) override;

signals:
    /// The index of the button, or `kDismissed`.
    void answered(int button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Label* message_;
    Label* informativeText_;
    QList<Button*> buttons_;
    int answer_ = kDismissed;
};

}  // namespace tovrel::native
