#pragma once

#include <QColor>
#include <QFont>

class QApplication;

/// The look that every part of the interface shares. Sizes are logical pixels.
namespace tovrel::native::theme {

/// A grey from 0 (black) to 1 (white).
QColor white(double level, double alpha = 1);

QColor brightText();
QColor dimText();
QColor disabledText();
QColor accent();
/// The colours that mark a state: recording, and the three buffer modes.
QColor systemRed();
QColor systemBlue();
QColor systemPurple();
QColor systemGreen();
/// The ground of windows, and the lighter one of sheets, menus and popovers.
QColor windowGround();
QColor raisedGround();
/// The line between two areas.
QColor hairline();

QFont font(int size, QFont::Weight weight = QFont::Normal);
/// For numbers that change while they are read: `drawPlainText` gives every digit of this font the same width.
QFont digitsFont(int size, QFont::Weight weight = QFont::Normal);

constexpr int kControlHeight = 28;
constexpr int kCornerRadius = 6;
constexpr int kSymbolSize = 15;
/// Around the content of a sheet or a panel.
constexpr int kMargin = 24;

/// Dresses Qt's own widgets (fields, menus, lists, file panels) to match, and makes every tooltip plain text.
void apply(QApplication& application);

}  // namespace tovrel::native::theme
