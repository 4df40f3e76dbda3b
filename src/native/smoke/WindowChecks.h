#pragma once

#include <QRect>
#include <QString>

namespace tovrel::native {

class MainWindow;
class SmokeHarness;

/// A rectangle as the self-tests print it: "{{x, y}, {width, height}}".
QString rectText(const QRect& rect);
/// "{width, height}".
QString sizeText(const QSize& size);

/// The part of the window below its title band and toolbar, in the window's coordinates.
QRect contentLayoutRect(const MainWindow& window);

/// Whether exactly four toolbar buttons can be clicked: each shows, is enabled, lies within the toolbar's band and the
/// window, and is what a click on its middle would reach.
bool toolbarSmokeFits(const MainWindow& window);
/// Writes an image of the title band and toolbar. Without a report path it lands in the working folder.
void saveToolbarSnapshot(const SmokeHarness& smoke, MainWindow& window, const QString& name);

}  // namespace tovrel::native
