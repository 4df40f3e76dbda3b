#pragma once

#include <QObject>
#include <QPointer>

class QDropEvent;
class QMimeData;

namespace tovrel::native {

class MainMenu;
class MainWindow;
class Notices;
class OverlayChrome;
class WindowLayout;

/// Opens what reaches the window from outside: handed over by the desktop, pasted over the player, or dropped.
class TargetOpener : public QObject {
public:
    TargetOpener(MainWindow& window, MainMenu& menu, WindowLayout& layout, OverlayChrome& chrome, Notices& notices);

    /// Shows the window in the mode that suits the target, and has the back end open it.
    void openExternalTarget(const QString& target);
    /// The same for a target that the back end was given before the window existed.
    void showExternalTarget(const QString& target);
    /// Opens each in turn, and ignores those that are no target.
    void openURLs(const QStringList& urls);
    /// The number of targets opened so far.
    quint64 openSerial() const { return openSerial_; }

    /// False while a sheet is up.
    bool canOpenInput() const;
    bool canPasteToPlayer() const;
    void paste();
    /// The clipboard, or what stands in for it.
    const QMimeData* openPasteboard() const;
    /// Lets a self-test paste without touching the user's clipboard. Null goes back to the clipboard.
    void setSmokeInputPasteboard(QMimeData* pasteboard);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Accepts or refuses a drag with a target in it.
    bool acceptDrag(QDropEvent& drag) const;

    MainWindow& window_;
    WindowLayout& layout_;
    OverlayChrome& chrome_;
    Notices& notices_;
    quint64 openSerial_ = 0;
    QString draggedTarget_;
    QPointer<QMimeData> smokeInputPasteboard_;
};

}  // namespace tovrel::native
