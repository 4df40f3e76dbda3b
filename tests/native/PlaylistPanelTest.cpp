/*
 * Feeds made-up back-end events straight into the playlist and checks both the rows that its panel
 * shows and the actions that it sends back. Everything runs in one process on Qt's offscreen
 * platform: events go in through direct calls on the playlist, and actions come out through the
 * bridge handler as JSON text, parsed into a list that the tests read. One test covers revisions,
 * row texts and selection; the other covers drops and removal. The calls are synchronous, so no
 * test waits or spins an event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>
#include <QMimeData>

#include "native/Bridge.h"
#include "native/Components.h"
#include "native/widgets/TovrelCell.h"

namespace tovrel::native {
namespace {

// The target is built from the name, so an item with an empty name still has the target "/films/",
// which its tooltip then shows.
QJsonObject item(const QString& id, const QString& name, const QString& title = {}) {
    return {{"id", id}, {"name", name}, {"title", title}, {"target", "/films/" + name}, {"detail", ""}};
}

/// The panel between made-up events and the actions that it sends, with no back end.
class PlaylistPanelTest : public testing::Test {
protected:
    PlaylistPanelTest() {
        SetHandler([this](std::string_view text) {
            sent.append(QJsonDocument::fromJson(QByteArray(text.data(), std::ssize(text))).object());
        });
    }
    // The handler captures this object, so it is cleared here, before the members that it writes
    // to are destroyed.
    ~PlaylistPanelTest() override { SetHandler({}); }

    void publish(qint64 revision, const QJsonArray& items, const QString& current = {}) {
        playlist().receivePlaylist(Event({{"type", "playlist"},
                                          {"items", items},
                                          {"current", current},
                                          {"revision", revision},
                                          {"save_directory", "/films"}}));
    }

    Playlist& playlist() { return ui.playlist; }
    QStringList ids() {
        QStringList ids;
        for (const PlaylistItem& item : playlist().model().items()) {
            ids.append(item.id);
        }
        return ids;
    }
    QString shown(int row, int role) { return playlist().model().index(row).data(role).toString(); }

    // QApplication keeps references to the count and the argument array for its whole life, so
    // they are static and outlast this call.
    static QApplication offscreen() {
        static char program[] = "tests", option[] = "-platform", platform[] = "offscreen";
        static char* arguments[] = {program, option, platform};
        static int count = std::size(arguments);
        return QApplication(count, arguments);
    }

    // Declared before the components because widgets need a living QApplication; members are
    // destroyed in reverse, so it also goes last.
    QApplication application = offscreen();
    Components ui;
    QList<QJsonObject> sent;
};

TEST_F(PlaylistPanelTest, ShowsOnlyNewerRevisionsAndKeepsTheSelectionById) {
    publish(2, {item("1", "a.mkv", "First"), item("2", "b.mkv"), item("3", "")}, "2");
    EXPECT_EQ(shown(0, Qt::DisplayRole), "First");
    EXPECT_EQ(shown(1, TovrelCell::DetailRole), "▶ Playing");
    EXPECT_EQ(shown(2, Qt::DisplayRole), "Media");
    EXPECT_EQ(shown(0, TovrelCell::DetailRole), "MKV");
    EXPECT_EQ(shown(2, Qt::ToolTipRole), "\n\n/films/\n\nReading metadata…");
    EXPECT_EQ(playlist().panel().label.text(), "Playlist · 3");

    playlist().panel().table.selectionModel()->select(playlist().model().index(0), QItemSelectionModel::Select);
    playlist().panel().table.selectionModel()->select(playlist().model().index(2), QItemSelectionModel::Select);
    // Item 1 is gone and item 3 has moved from row 2 to row 0, so a selection kept by row number
    // would give another answer than "3".
    publish(3, {item("3", ""), item("2", "b.mkv"), item("4", "d.mkv")});
    EXPECT_EQ(playlist().selectedIds(), QStringList{"3"});
    // An equal revision is not newer, so this empty list changes nothing.
    publish(3, {});
    EXPECT_EQ(ids(), (QStringList{"3", "2", "4"}));

    // No row has the id 9, so none is added, but revision 5 still counts as seen: the empty list
    // that follows with 5 is refused.
    playlist().receivePlaylistItem(Event({{"item", item("9", "gone.mkv")}, {"revision", 5}}));
    publish(5, {});
    EXPECT_EQ(ids(), (QStringList{"3", "2", "4"}));
    playlist().receivePlaylistItem(Event({{"item", item("2", "b.mkv", "Second")}, {"revision", 6}}));
    EXPECT_EQ(shown(1, Qt::DisplayRole), "Second");
}

TEST_F(PlaylistPanelTest, SendsWhatADropCarriesAndRefusesWhatItCannotUse) {
    publish(1, {item("1", "a.mkv"), item("2", "b.mkv")});
    // An empty action marks a drop that must be refused. Otherwise the index is where the items
    // should go: with two rows, a drop at row 9 is sent as index 2, and the ftp address is left
    // out of the paths.
    const struct {
        DragOrigin origin;
        QString type;
        QByteArray payload;
        Qt::DropActions offered;
        int row;
        QString action;
        QJsonArray paths;
        int index;
    } cases[] = {
        {DragOrigin::Playlist, PlaylistModel::kDragType, "2\n1", Qt::MoveAction, 0, "playlist-move", {"2", "1"}, 0},
        {DragOrigin::Elsewhere,
         "text/uri-list",
         "file:///x/c.mkv\nhttp://h/d.mkv\nftp://h/e",
         Qt::CopyAction,
         9,
         "playlist-add",
         {"/x/c.mkv", "http://h/d.mkv"},
         2},
        {DragOrigin::Browser,
         kBrowserDragType,
         R"([{"path":"/x/new.mkv","generation":0}])",
         Qt::CopyAction,
         1,
         "playlist-browser-add",
         {"/x/new.mkv"},
         1},
        // Rows of a listing that the browser no longer shows, a drag that only offers a move, and no targets at all.
        {DragOrigin::Browser,
         kBrowserDragType,
         R"([{"path":"/x/old.mkv","generation":7}])",
         Qt::CopyAction,
         0,
         {},
         {},
         0},
        {DragOrigin::Browser,
         kBrowserDragType,
         R"([{"path":"/x/new.mkv","generation":0}])",
         Qt::MoveAction,
         0,
         {},
         {},
         0},
        {DragOrigin::Elsewhere, "text/plain", "nothing to open", Qt::CopyAction, 0, {}, {}, 0},
    };
    ui.window.show();
    for (const auto& [origin, type, payload, offered, row, action, paths, index] : cases) {
        QMimeData drag;
        drag.setData(type, payload);
        sent.clear();
        // The drop is accepted only if validation passes first, so a refusal at either step counts
        // as not taken.
        const bool taken = playlist().validateDrop(drag, origin, offered) != Qt::IgnoreAction &&
                           playlist().acceptDrop(drag, origin, row);
        EXPECT_EQ(taken, !action.isEmpty()) << payload.toStdString();
        if (taken) {
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(sent[0]["action"].toString(), action);
            EXPECT_EQ(sent[0]["paths"].toArray(), paths);
            EXPECT_EQ(sent[0]["index"].toInt(), index);
        } else {
            EXPECT_TRUE(sent.isEmpty());
        }
    }

    // No row has been selected in this test, and the removal is still sent once, with no ids.
    sent.clear();
    playlist().removeSelection();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["action"].toString(), "playlist-remove");
    EXPECT_EQ(sent[0]["paths"].toArray(), QJsonArray());
}

}  // namespace
}  // namespace tovrel::native
