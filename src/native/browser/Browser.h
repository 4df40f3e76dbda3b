#pragma once

#include <QMenu>
#include <optional>

#include "native/Event.h"
#include "native/browser/BrowserModel.h"

namespace tovrel::native {

class MainWindow;
class MediaTable;
class Playback;
class Sheets;
class Sidebar;
class WindowLayout;

/// The file browser in the sidebar. The back end lists, filters and makes previews; this shows what it publishes, tells
/// it which rows are on screen, and turns gestures into actions.
///
/// The back end numbers its views with a generation and the browser its searches with a query, so that a slow listing
/// or a late thumbnail never overwrites a newer one.
class Browser : public QObject {
    Q_OBJECT

public:
    Browser(MainWindow& window, WindowLayout& layout, Sheets& sheets, Playback& playback);

    void receiveConnected(const Event& event);
    void receiveHosts(const Event& event);
    void receiveLoading(const Event& event);
    void receiveListing(const Event& event);
    void receiveThumbnail(const Event& event);

    /// Plays the selected file, or enters the selected folder.
    void openSelected();
    void up();
    void refresh();
    void download();
    void move();
    /// Shows the browser and its search row, and puts the cursor in the field.
    void focusSearch();
    void toggleSearch();

    const QList<Entry>& entries() const { return model_.entries(); }
    /// The row that a command on one row acts on.
    std::optional<Entry> selected() const;
    /// In the order of the rows.
    QList<Entry> selectedEntries() const;
    const QString& folder() const { return folder_; }
    qint64 generation() const { return generation_; }

    BrowserModel& model() { return model_; }
    /// The context menu of the rows, for others to add to.
    QMenu& rowMenu() { return rowMenu_; }

signals:
    /// A listing has been accepted and shown.
    void listed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectSidebar();
    void searchChanged();
    void showSearchSummary(const Event& listing);
    /// Tells the back end which rows to work on first.
    void scrolled();
    void selectWhenListed(const QString& path);
    void selectPendingPlayback();

    Sidebar& sidebar_;
    MediaTable& table_;
    QWidget& video_;
    WindowLayout& layout_;
    Sheets& sheets_;
    BrowserModel model_;
    QMenu rowMenu_;
    QAction* moveItem_ = nullptr;

    QString folder_;
    qint64 generation_ = 0;
    qint64 searchQuery_ = 0;
    QString pendingSelectionPath_;
};

}  // namespace tovrel::native
