/*
 * Defines the shared colours and fonts and installs them on the application. The greys come from
 * `white`, and `darkPalette` assigns these colours to Qt's palette roles. `apply` then sets the
 * style, palette, font, icon and style sheet, and adds the tooltip filter.
 */
#include "native/widgets/Theme.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPalette>

#include "native/widgets/PlainToolTips.h"

namespace tovrel::native::theme {
namespace {

QPalette darkPalette() {
    // Qt derives the roles that are not set below from these two colours, for the button and the
    // window.
    QPalette palette(white(0.19), windowGround());
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
        palette.setColor(role, brightText());
        // Has to follow the call above, which sets the role for all colour groups, the disabled
        // one included.
        palette.setColor(QPalette::Disabled, role, disabledText());
    }
    palette.setColor(QPalette::Base, white(0.06));
    palette.setColor(QPalette::AlternateBase, white(0.095));
    palette.setColor(QPalette::ToolTipBase, raisedGround());
    palette.setColor(QPalette::PlaceholderText, white(0.45));
    // Divides the brightness by 1.9, from 0.76 to 0.40, so that the white of selected text stands
    // out.
    palette.setColor(QPalette::Highlight, accent().darker(190));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent());
    return palette;
}

QString styleSheet() {
    QFile file(":/theme.qss");
    // A file that cannot be opened gives an empty sheet, and the widgets keep the style and
    // palette alone.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

// The level goes to red, green and blue alike: 0.55 is about 140 of 255.
QColor white(double level, double alpha) {
    const auto grey = static_cast<float>(level);
    return QColor::fromRgbF(grey, grey, grey, static_cast<float>(alpha));
}

QColor brightText() {
    return white(0.91);
}

QColor dimText() {
    return white(0.55);
}

QColor disabledText() {
    return white(0.36);
}

QColor accent() {
    return QColor::fromRgbF(0.45F, 0.72F, 0.76F);
}

QColor systemRed() {
    return QColor::fromRgb(255, 69, 58);
}

QColor systemBlue() {
    return QColor::fromRgb(10, 132, 255);
}

QColor systemPurple() {
    return QColor::fromRgb(191, 90, 242);
}

QColor systemGreen() {
    return QColor::fromRgb(48, 209, 88);
}

QColor windowGround() {
    return white(0.085);
}

QColor raisedGround() {
    return white(0.135);
}

QColor hairline() {
    return white(0.17);
}

QFont font(int size, QFont::Weight weight) {
    QFont font("Inter");
    font.setPixelSize(size);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    // Coloured fringes would show on the translucent views over the video.
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    return font;
}

QFont digitsFont(int size, QFont::Weight weight) {
    QFont digits = font(size, weight);
    // The family stays the same. The strategy is passed again because the default argument would
    // replace it and bring subpixel antialiasing back.
    digits.setStyleHint(QFont::Monospace, digits.styleStrategy());
    return digits;
}

void apply(QApplication& application) {
    QApplication::setStyle("Fusion");
    QApplication::setPalette(darkPalette());
    QApplication::setFont(font(12));
    QApplication::setWindowIcon(QIcon(":/icon.svg"));
    application.setStyleSheet(styleSheet());
    // The application is the filter's parent and deletes it.
    application.installEventFilter(new PlainToolTips(&application));
}

}  // namespace tovrel::native::theme
