/*
 * Builds a frameless dialog from a message, a text and buttons, and reports which button ended it.
 * A click stores its index in `answer_` and calls `done`, which closes the dialog and then emits
 * `answered`; `onButton` filters that signal by index. The size is settled when the sheet is
 * shown, so an accessory has to be added before that.
 */
#include "native/widgets/Sheet.h"

#include <QBoxLayout>

#include "native/widgets/Button.h"
#include "native/widgets/Label.h"
#include "native/widgets/Popover.h"

namespace tovrel::native {
namespace {

constexpr int kNarrowestSheet = 420;
/// A server's error text can be of any length, and the buttons must stay on the screen.
constexpr int kTallestText = 320;
constexpr int kGap = 8;
constexpr int kSectionGap = 12;

}  // namespace

Sheet::Sheet(const QString& message, const QString& informativeText, const QStringList& buttonTitles)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      message_(new Label(message, theme::font(15, QFont::DemiBold), theme::brightText(), this)),
      informativeText_(new Label(informativeText, theme::font(12), theme::white(0.7), this)) {
    setWindowTitle(message);
    informativeText_->setWordWrap(true);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(kGap);
    buttonRow->addStretch();
    for (const QString& title : buttonTitles) {
        auto* button = new Button(title, this);
        // The index is taken before the append below, so the first button gets 0.
        connect(button, &Button::clicked, this, [this, index = static_cast<int>(buttons_.size())] {
            answer_ = index;
            done(index == 0 ? Accepted : Rejected);
        });
        button->setDefault(buttons_.isEmpty());
        // Position 1 is just after the stretch, so each new button lands to the left of the
        // earlier ones and the first stays at the right edge.
        buttonRow->insertWidget(1, button);
        buttons_.append(button);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(theme::kMargin, theme::kMargin, theme::kMargin, theme::kMargin);
    column->setSpacing(kGap);
    column->addWidget(message_);
    column->addWidget(informativeText_);
    column->addSpacing(kSectionGap);
    column->addLayout(buttonRow);
}

void Sheet::setAccessory(QWidget* accessory) {
    if (!accessory->layout()) {
        accessory->setFixedSize(accessory->size());
    }
    auto* column = static_cast<QVBoxLayout*>(layout());
    const int position = column->indexOf(informativeText_) + 1;
    column->insertWidget(position, accessory);
    // Inserted at the same position, the gap pushes the accessory down and ends up above it.
    column->insertSpacing(position, kGap);
    // A child of the sheet that has already asked for the focus keeps it.
    if (!focusWidget() && accessory->focusPolicy() != Qt::NoFocus) {
        accessory->setFocus();
    }
}

QString Sheet::message() const {
    return message_->text();
}

QString Sheet::informativeText() const {
    return informativeText_->text();
}

void Sheet::onButton(int index, std::function<void()> chosen) {
    connect(this, &Sheet::answered, this, [index, chosen = std::move(chosen)](int button) {
        if (button == index) {
            chosen();
        }
    });
}

void Sheet::done(int result) {
    QDialog::done(result);
    // `finished` has been emitted by now. `Sheets` answers it with a deferred delete, so the
    // accessory still exists for the slots called here.
    emit answered(answer_);
}

void Sheet::paintEvent(QPaintEvent*) {
    paintRaisedGround(*this);
}

void Sheet::showEvent(QShowEvent* event) {
    const int width = qMax(layout()->totalMinimumSize().width(), kNarrowestSheet);
    // The text's height must be fixed before the total is measured. A sheet 420 wide leaves 420 -
    // 48 = 372 for the wrapped text.
    informativeText_->setFixedHeight(qMin(informativeText_->heightForWidth(width - 2 * theme::kMargin), kTallestText));
    setFixedSize(width, layout()->totalMinimumSize().height());
    if (const QWidget* window = parentWidget()) {
        move(window->geometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

}  // namespace tovrel::native
