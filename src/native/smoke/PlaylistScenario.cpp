/*
 * Drives the real window through one long chain of playlist checks, from showing the panel to
 * hiding it again. Each step acts on the shared window, queue and playback, records named results,
 * then polls with a time limit and starts the next step from the callback, which learns whether
 * the condition was met. The steps can't be reordered or dropped alone: each relies on the queue,
 * pause state, browser selection and saved file left by the ones before. Where a failure would
 * leave later steps without their data, the run is finished early. Media and playlist paths come
 * from environment variables.
 */
#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidgetAction>

#include "native/Action.h"
#include "native/smoke/SmokeScenario.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

// An unset variable gives an empty string, with no error here.
QString fixture(const char* variable) {
    return qEnvironmentVariable(variable);
}

// Resolves symbolic links, so that two spellings of one folder compare equal. The result is empty
// when the path doesn't exist.
QString resolved(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

/// How many entries a playlist file holds; 0 when it cannot be read.
qsizetype playlistSmokeFileCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // Counts the marker and not the lines, so an entry written without "#EXTINF:" would not be
    // counted. Later steps wait for exact totals from this.
    return QString::fromUtf8(file.readAll()).count("#EXTINF:");
}

/// The playlist end to end in the real window: the panel and its layout, drops of files, of its own rows and of
/// browser rows, saving and reopening, playing on at the end of an item, removing, new playlists from the header and
/// the browser's menu, and appending to other playlist files.
class PlaylistScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    // no_ui_errors starts out true and no step here writes it again. The other checks appear as
    // their steps run.
    void start() override {
        smoke_.beginChecks({{"no_ui_errors", true}});
        smoke_.after(500ms, [this] { panelAndDrop(); });
    }

private:
    Playlist& playlist() { return ui_.playlist; }
    PlaylistPanel& panel() { return ui_.playlist.panel(); }
    // A reference to the model's own list, so it shows later changes. Check the size or the wait's
    // result before indexing into it, as the steps do.
    const QList<PlaylistItem>& items() { return ui_.playlist.model().items(); }
    Sidebar& sidebar() { return ui_.window.sidebar; }
    // Ids are what the move and remove actions take under "paths". An empty list gives an empty
    // id, so a poll may call this at any moment.
    QString lastId() { return items().isEmpty() ? QString() : items().last().id; }
    QString firstId() { return items().isEmpty() ? QString() : items().first().id; }
    bool playing() { return ui_.playback.loaded() && !ui_.playback.paused(); }

    /// A drop as the table would take it: offered first, and taken only when that succeeds.
    bool drop(const QMimeData& drag, DragOrigin origin, int row) {
        // Rows of the playlist itself are offered as a move, anything from elsewhere as a copy.
        // Because of the &&, acceptDrop isn't reached when validateDrop answers IgnoreAction.
        const Qt::DropActions offered = origin == DragOrigin::Playlist ? Qt::MoveAction : Qt::CopyAction;
        return playlist().validateDrop(drag, origin, offered) != Qt::IgnoreAction &&
               playlist().acceptDrop(drag, origin, row);
    }

    // Walks the buttons in list order, carrying the right edge of the last one, so headerButtons()
    // has to run from left to right. Touching is allowed: after a button at x 0 with width 36, the
    // next passes at 36 and fails at 35.
    bool headerFits() {
        const QRect bounds = panel().rect();
        int previousRight = 0;
        for (Button* button : panel().headerButtons()) {
            const QRect frame = button->geometry();
            if (button->symbol().isEmpty() || !bounds.contains(frame) || frame.x() < previousRight ||
                frame.size() != QSize(36, 28)) {
                return false;
            }
            previousRight = frame.x() + frame.width();
        }
        // A hidden label passes. A visible one has to end strictly before the previous button,
        // with at least one pixel between them.
        return panel().label.isHidden() ||
               panel().label.geometry().x() + panel().label.width() < panel().previous.geometry().x();
    }

    // The click toggles the panel, so it must be hidden when the run starts; the last step clicks
    // the same button to hide it.
    void panelAndDrop() {
        sidebar().playlistButton.click();
        ui_.layout.layout();
        smoke_.recordInt("button_splits_sidebar", playlist().playlistVisible() && panel().table.isVisible() &&
                                                      sidebar().table.height() > 80 && panel().table.height() > 80);
        smoke_.recordBool("playlist_header_controls_fit", headerFits());
        // Kept so that the narrow width of 230 lasts for one header check and the later steps get
        // the usual layout back.
        const int width = ui_.layout.sidebarWidth();
        ui_.layout.setSidebarWidth(230);
        smoke_.recordBool("playlist_header_controls_fit_narrow_sidebar", headerFits());
        ui_.layout.setSidebarWidth(width);

        QSplitter& split = sidebar().browserSplit;
        const QList<int> sizes = split.sizes();
        // What one pane gains the other loses, so the total stays the same and the splitter has no
        // need to rescale the sizes.
        split.setSizes({sizes[0] + 30, sizes[1] - 30});
        // The divider was moved by 30, and a change of more than 20 is enough, which leaves room
        // for the splitter to adjust the sizes a little.
        smoke_.recordInt("split_divider_resizes_both_panes",
                         std::abs(sidebar().table.height() - sizes[0]) > 20 && panel().table.height() > 80);
        split.setSizes(sizes);

        QMimeData files;
        // The order matters: later steps expect the video at index 0 and the audio at index 1.
        files.setUrls({QUrl::fromLocalFile(fixture("TOVREL_PLAYLIST_VIDEO")),
                       QUrl::fromLocalFile(fixture("TOVREL_PLAYLIST_AUDIO"))});
        smoke_.recordBool("finder_multi_drop_accepted", drop(files, DragOrigin::Elsewhere, 0));
        // The drop returns before the items are described, so this waits for the video's thumbnail
        // and the audio's codec. The size is tested first, which keeps the indexing in range.
        smoke_.smokeWaitFor(
            25s,
            [this] {
                return items().size() == 2 && !items()[0].thumbnail.isEmpty() && items()[1].detail.contains("flac");
            },
            [this](bool described) { reorder(described); });
    }

    // Stops the run when the items were not described in time, as every later step needs both of
    // them. Testing described first also keeps items() from being indexed when the list may be
    // short.
    void reorder(bool described) {
        smoke_.recordInt("metadata_and_video_thumbnail", described && items()[0].title == "Playlist Test Video" &&
                                                             items()[1].title == "Playlist Test Audio");
        if (!described) {
            smoke_.finishInputSmoke();
            return;
        }
        // Nothing has been opened yet, so a loaded item here would mean that the drop itself
        // started playback.
        smoke_.recordInt("drop_queues_without_interrupting", !ui_.playback.loaded());
        const QString tip = playlist().model().index(1).data(Qt::ToolTipRole).toString();
        smoke_.recordInt("hover_details_include_path_tags_encoding",
                         tip.contains("Second audio.flac") && tip.contains("Tovrel Test") && tip.contains("16000 Hz"));

        // The caller owns the data that mimeData() returns, hence the unique_ptr. It may be null,
        // which the check below tests before dropping.
        const std::unique_ptr<QMimeData> row(playlist().model().mimeData({playlist().model().index(0)}));
        const QString dragged = firstId();
        // The target row is counted with the dragged row still in place: in a list of two, row 2
        // lies past the end, so video, audio becomes audio, video.
        smoke_.recordBool("reorder_drop_accepted", row && drop(*row, DragOrigin::Playlist, 2));
        smoke_.smokeWaitFor(
            3s, [this, dragged] { return lastId() == dragged; },
            [this, dragged](bool moved) {
                smoke_.recordBool("reorder_preserves_item", moved);
                // Puts the video back in front through the action instead of a drop. The saved
                // file has to list it first, because playOn() expects it to play first and the
                // audio to follow.
                TovrelSendAction("playlist-move", {{"paths", QJsonArray{dragged}}, {"index", 0}});
                smoke_.smokeWaitFor(
                    3s, [this, dragged] { return firstId() == dragged; }, [this](bool back) { save(back); });
            });
    }

    // The result of moving back is carried in here and counted into playlist_saved, since a file
    // saved in the wrong order would spoil the steps after it.
    void save(bool movedBack) {
        const std::unique_ptr<FilePanel> panel = playlist().playlistSavePanel();
        const QString video = resolved(fixture("TOVREL_PLAYLIST_VIDEO"));
        // Both folders are compared in canonical form. value(0) gives an empty string when the
        // panel proposes no file, so the check fails instead of reading past the list.
        smoke_.recordInt("save_panel_starts_in_first_local_file_folder",
                         panel->directory().canonicalPath() == QFileInfo(video).path() &&
                             QFileInfo(panel->selectedFiles().value(0)).fileName() == "Playlist.m3u8");
        // The wait below looks just for existence, so the path should name a file that isn't there
        // yet; an old one would end the wait at once.
        const QString file = fixture("TOVREL_PLAYLIST_SAVE");
        TovrelSendAction("playlist-save", {{"path", file}});
        smoke_.smokeWaitFor(
            3s, [file] { return QFileInfo::exists(file); },
            [this, file, movedBack](bool saved) {
                smoke_.recordInt("playlist_saved", saved && movedBack);
                // Opening the saved file replaces the queue and starts it, which tests reading the
                // file back as well as playing it.
                ui_.opener.openExternalTarget(file);
                smoke_.smokeWaitFor(
                    12s,
                    [this] {
                        // A position above 0 shows that the video is really running and not merely
                        // loaded.
                        return ui_.playback.loaded() && !ui_.playback.audioOnly() && ui_.playback.position() > 0;
                    },
                    [this](bool playing) { playOn(playing); });
            });
    }

    // Nothing here asks for the next item: the wait is met when the video reaches its end and the
    // queue moves on by itself. The rest of the video therefore has to fit into the 15 seconds.
    void playOn(bool playingFirst) {
        smoke_.recordInt("open_playlist_plays_first",
                         playingFirst && ui_.playback.videoName() == "First video.mp4" && items().size() == 2);
        smoke_.saveInterfaceSnapshot("playlist-video.png");
        smoke_.smokeWaitFor(
            15s,
            [this] { return ui_.playback.loaded() && ui_.playback.audioOnly() && waveform().peaks().size() > 100; },
            [this](bool advanced) {
                smoke_.recordInt("eof_advances_to_audio", advanced && ui_.playback.videoName() == "Second audio.flac");
                smoke_.recordInt("audio_waveform_visible", advanced && waveform().isVisible() &&
                                                               waveform().width() > 200 && waveform().rate() == 50);
                if (!advanced) {
                    smoke_.finishInputSmoke();
                    return;
                }
                // The drag steps compare positions to within fractions of a second, so the audio
                // must stand still. It stays paused until newQueue().
                ui_.playback.setPaused(true);
                smoke_.smokeWaitFor(
                    3s, [this] { return ui_.playback.paused(); }, [this](bool paused) { dragWaveform(paused); });
            });
    }

    TovrelWaveformView& waveform() { return ui_.waveform.waveform(); }
    /// The media time under the playhead's place, in the middle of the view.
    double timeAtCentre() { return waveform().timeAtPoint({waveform().width() / 2.0, 0}); }
    // The tolerance is in seconds and exclusive. Positions reported after a seek are given 0.2, as
    // they may land slightly off the target.
    static bool near(double value, double target, double tolerance = 0.05) {
        return std::abs(value - target) < tolerance;
    }

    /// A mouse event at that fraction of the view's width, handed straight to the view's own handling.
    void mouse(QEvent::Type type, double fraction, bool shift = false) {
        TovrelWaveformView& view = waveform();
        const QPointF location(fraction * view.width(), 0.45 * view.height());
        // On a release, Qt reports the buttons still held, which no longer include the one let go.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, location, view.mapTo(view.window(), location), view.mapToGlobal(location),
                          Qt::LeftButton, held, shift ? Qt::ShiftModifier : Qt::NoModifier);
        // sendEvent() delivers before it returns and doesn't take ownership, so the event can live
        // on the stack and the caller can check the view on its next line.
        QCoreApplication::sendEvent(&view, &event);
    }

    // Takes the shown position and the last seek target as a baseline, then tries a click, a drag
    // with its way back, and a release that seeks. All expected values are offsets from start.
    void dragWaveform(bool paused) {
        const double start = waveform().displayPosition();
        const double target = ui_.playback.lastSeekTarget();
        const Button& previews = sidebar().previewsButton;
        smoke_.recordInt("preview_preload_are_icon_buttons",
                         !previews.symbol().isEmpty() && previews.title().isEmpty() &&
                             !sidebar().preloadButton.symbol().isEmpty() && sidebar().preloadButton.title().isEmpty() &&
                             previews.size() == sidebar().playlistButton.size());
        smoke_.recordInt("playhead_centered_at_start", paused && near(timeAtCentre(), start));

        // A press and a release at one place, with no move between them, make a click. The seek
        // target is compared exactly because no seek should have touched it.
        mouse(QEvent::MouseButtonPress, 0.7);
        mouse(QEvent::MouseButtonRelease, 0.7);
        smoke_.recordInt("waveform_click_does_not_seek",
                         ui_.playback.lastSeekTarget() == target && near(waveform().displayPosition(), start));

        // Dragging to the left by 0.4 of the 30 s that the view spans moves 12 s on.
        mouse(QEvent::MouseButtonPress, 0.7);
        mouse(QEvent::MouseMove, 0.3);
        smoke_.recordInt("waveform_drag_keeps_head_centered",
                         near(waveform().displayPosition(), start + 12) && near(timeAtCentre(), start + 12));
        // Back at the place of the press the offset is 0, so the shown position has to return to
        // start while the button is still down.
        mouse(QEvent::MouseMove, 0.7);
        smoke_.recordInt("waveform_drag_can_return_to_origin", near(waveform().displayPosition(), start));
        // The release comes at 0.3 although the last move was at 0.7. The expected 12 s therefore
        // come from the release's own place, not from the last move.
        mouse(QEvent::MouseButtonRelease, 0.3);
        // Waiting for the pending seek to end matters as well: the next step takes the shown
        // position as its new start.
        smoke_.smokeWaitFor(
            4s, [this, start] { return near(ui_.playback.position(), start + 12, 0.2) && !ui_.playback.seekPending(); },
            [this](bool seeked) {
                smoke_.recordBool("waveform_drag_seeks", seeked);
                shiftDragWaveform();
            });
    }

    // With Shift the head moves and the waveform stays. Going right by 0.1 of the 30 s view adds 3
    // s to the shown position, while the time at the centre remains start until the release.
    void shiftDragWaveform() {
        const double start = waveform().displayPosition();
        mouse(QEvent::MouseButtonPress, 0.5, true);
        mouse(QEvent::MouseMove, 0.6, true);
        smoke_.recordInt("shift_drag_moves_head_on_fixed_waveform",
                         near(waveform().displayPosition(), start + 3) && near(timeAtCentre(), start));
        mouse(QEvent::MouseButtonRelease, 0.6, true);
        smoke_.smokeWaitFor(
            4s, [this, start] { return near(ui_.playback.position(), start + 3, 0.2) && !ui_.playback.seekPending(); },
            [this](bool seeked) {
                // After the seek the view centres on the head again, so the centre and the shown
                // position must agree once more.
                smoke_.recordInt("shift_drag_seeks_and_recenters",
                                 seeked && near(timeAtCentre(), waveform().displayPosition()));
                scrollWaveform();
            });
    }

    void scrollWaveform() {
        smoke_.saveInterfaceSnapshot("playlist-waveform.png");
        // Needs audio longer than 62 s. With 30 s in view and the head in the middle, the left
        // edge lies at 62 - 15 = 47, which is why the wait asks for more than 45 there.
        ui_.playback.seekTo(62);
        smoke_.smokeWaitFor(
            10s,
            [this] {
                return ui_.playback.position() > 60 && waveform().start() == 30 && waveform().peaks().size() > 100 &&
                       waveform().timeAtPoint({0, 0}) > 45;
            },
            [this](bool scrolled) {
                smoke_.recordInt("waveform_scrolls_and_loads_next_section", scrolled);
                ui_.layout.setCompact(true);
                // Lays the waveform out at once, so that its geometry is current when it is
                // compared with the video area on the next lines.
                ui_.waveform.layoutWaveform();
                smoke_.recordInt("audio_waveform_fills_compact_player",
                                 waveform().isVisible() && waveform().geometry() == ui_.window.stage.video.geometry());
                ui_.layout.setCompact(false);
                browserDrop();
            });
    }

    // Needs the browser to list the folder with the video. The entry's place in entries() is used
    // as its row in the model, so the two must keep the same order.
    void browserDrop() {
        const QList<Entry>& entries = ui_.browser.entries();
        const auto named = std::ranges::find(entries, QString("First video.mp4"), &Entry::name);
        const int row = named == entries.end() ? -1 : static_cast<int>(named - entries.begin());
        if (row < 0) {
            smoke_.recordBool("browser_has_parent_folder", false);
            smoke_.finishInputSmoke();
            return;
        }
        const std::unique_ptr<QMimeData> dragged(ui_.browser.model().mimeData({ui_.browser.model().index(row)}));
        // Row 2 is the end of the two-item queue. The dropped file has the same name as the one
        // playlist item already played, and still has to make a third entry.
        smoke_.recordBool("browser_drop_accepted", dragged && drop(*dragged, DragOrigin::Browser, 2));
        smoke_.smokeWaitFor(
            4s, [this] { return items().size() == 3; },
            [this](bool appended) {
                smoke_.recordBool("browser_drop_appends", appended);
                if (!appended) {
                    smoke_.finishInputSmoke();
                    return;
                }
                // Removes the entry just added. The queue must settle at 2, so one item goes, and
                // the audio that is loaded must stay loaded.
                TovrelSendAction("playlist-remove", {{"paths", QJsonArray{lastId()}}});
                smoke_.smokeWaitFor(
                    3s, [this] { return items().size() == 2; },
                    [this](bool removed) {
                        smoke_.recordInt("remove_keeps_playback",
                                         removed && ui_.playback.loaded() && ui_.playback.audioOnly());
                        newQueue();
                    });
            });
    }

    // Remembers the session and position, then lets the audio run again. Without that the position
    // could not pass the remembered one by 0.1 s, which is the proof that clearing the queue
    // doesn't stop the sound.
    void newQueue() {
        const QString session = ui_.playback.playbackSession();
        const double position = ui_.playback.position();
        ui_.playback.setPaused(false);
        const QRect next = panel().next.geometry();
        smoke_.recordInt("new_playlist_button_beside_next",
                         panel().newPlaylist.geometry().x() > next.x() + next.width());
        panel().newPlaylist.click();
        smoke_.smokeWaitFor(
            4s,
            [this, position] {
                // The queue loses its current item although the media goes on playing, so an empty
                // current() doesn't mean silence.
                return items().isEmpty() && playlist().model().current().isEmpty() &&
                       ui_.playback.position() > position + 0.1;
            },
            [this, session](bool cleared) {
                smoke_.recordInt("new_playlist_clears_queue_keeps_playing",
                                 cleared && playing() && ui_.playback.playbackSession() == session &&
                                     playlist().saveDirectory().isEmpty());
                if (!cleared) {
                    smoke_.finishInputSmoke();
                    return;
                }
                browserMenu(session);
            });
    }

    // Compares the actions by address: the browser's row menu must hold the very objects that the
    // playlist hands out. The session is passed along to show that neither action restarts
    // playback.
    void browserMenu(const QString& session) {
        const QList<QAction*> rowItems = ui_.browser.rowMenu().actions();
        QAction& add = playlist().addToPlaylistItem();
        QAction& addNew = playlist().addToNewPlaylistItem();
        const bool present = rowItems.contains(&add) && rowItems.contains(&addNew);
        smoke_.recordInt("context_menu_has_current_and_new_playlist",
                         present && add.text() == "Add to Playlist" && addNew.text() == "Add to New Playlist");
        if (!present) {
            smoke_.finishInputSmoke();
            return;
        }
        // The actions work on the browser's selection, so it has to be set before each trigger:
        // one row here, all rows further down.
        sidebar().table.selectOnly(0);
        add.trigger();
        smoke_.smokeWaitFor(
            3s, [this] { return items().size() == 1; },
            [this, session, &addNew](bool added) {
                // addNew is itself a reference, so capturing it refers to the action and not to a
                // local variable. It stays valid after this function returns for as long as the
                // action exists.
                smoke_.recordBool("context_add_to_current_playlist", added);
                if (!added) {
                    smoke_.finishInputSmoke();
                    return;
                }
                // The first id must differ afterwards, which tells a replaced queue from one that
                // was merely added to.
                const QString before = firstId();
                sidebar().table.selectAll();
                addNew.trigger();
                smoke_.smokeWaitFor(
                    6s,
                    [this, before, session] {
                        return items().size() == 2 && firstId() != before && !items()[0].detail.isEmpty() &&
                               playlist().model().current().isEmpty() && playing() &&
                               ui_.playback.playbackSession() == session;
                    },
                    [this](bool replaced) {
                        smoke_.recordInt("context_new_playlist_replaces_with_selection", replaced);
                        // The new queue sets the save folder that clearing had emptied. Both sides
                        // are resolved, so a linked path doesn't fail the check.
                        smoke_.recordBool("new_playlist_updates_save_folder",
                                          resolved(playlist().saveDirectory()) ==
                                              QFileInfo(resolved(fixture("TOVREL_PLAYLIST_VIDEO"))).path());
                        smoke_.saveInterfaceSnapshot("playlist-new.png");
                        otherPlaylist();
                    });
            });
    }

    void otherPlaylist() {
        const QString session = ui_.playback.playbackSession();
        const QString first = firstId();
        const QString saved = fixture("TOVREL_PLAYLIST_SAVE");
        OtherPlaylistMenu& menu = playlist().otherPlaylistMenu();
        // Rebuilt first so that the file saved earlier can show up. The index found next is a
        // position among the menu's actions and holds until the next rebuild.
        menu.rebuild();
        const int index = menu.indexOf(saved);
        smoke_.recordInt("other_playlist_has_recent_saved_file", index >= 0);
        smoke_.recordInt("other_playlist_has_browse", menu.actions().last()->text() == "Browse…");
        // The picker is just inspected, not run, and goes away when this function ends.
        const std::unique_ptr<FilePanel> picker = playlist().otherPlaylistOpenPanel({}, 0);
        // Splitting at spaces compares whole words, so a pattern has to stand alone: "(*.m3u8"
        // with its bracket would not match "*.m3u8".
        const QStringList patterns = picker->nameFilters().join(' ').split(' ');
        smoke_.recordInt("other_playlist_picker_accepts_only_playlists",
                         picker->fileMode() == QFileDialog::ExistingFile && patterns.contains("*.m3u8") &&
                             patterns.contains("*.m3u"));
        if (index < 0) {
            smoke_.finishInputSmoke();
            return;
        }
        // The cast relies on recent files being widget actions. findChild() looks the buttons up
        // by object name and gives null if one is missing, which is checked before they are
        // clicked.
        QWidget* row = static_cast<QWidgetAction*>(menu.actions()[index])->defaultWidget();
        auto* append = row->findChild<Button*>("append");
        auto* forget = row->findChild<Button*>("forget");
        smoke_.recordInt("recent_playlist_has_separate_remove_button",
                         append && forget && !forget->symbol().isEmpty() &&
                             forget->geometry().x() > append->geometry().x() + append->width());
        if (!append || !forget) {
            smoke_.finishInputSmoke();
            return;
        }
        append->click();
        // The file got two entries in save(), and emptying and refilling the queue must not have
        // changed it. Two more make 4.
        smoke_.smokeWaitFor(
            4s, [saved] { return playlistSmokeFileCount(saved) == 4; },
            [this, saved, session, first, forget](bool appended) {
                smoke_.recordInt("recent_playlist_append_keeps_current_queue_playing",
                                 appended && items().size() == 2 && firstId() == first &&
                                     ui_.playback.playbackSession() == session && playing());
                // Clicked after the append is through, so that the file's new content can be
                // checked apart from the recents. The button belongs to the menu's row, so the
                // menu must not be rebuilt before this.
                forget->click();
                smoke_.smokeWaitFor(
                    4s, [this, saved] { return !playlist().recentPlaylists().contains(saved); },
                    [this, saved, session](bool forgotten) { appendElsewhere(saved, session, forgotten); });
            });
    }

    // Forgetting a recent file must leave the file itself alone, so its 4 entries are counted
    // again after the menu is rebuilt without it.
    void appendElsewhere(const QString& saved, const QString& session, bool forgotten) {
        OtherPlaylistMenu& menu = playlist().otherPlaylistMenu();
        menu.rebuild();
        smoke_.recordInt("remove_recent_keeps_playlist_file",
                         forgotten && menu.indexOf(saved) < 0 && playlistSmokeFileCount(saved) == 4);
        const QString other = fixture("TOVREL_PLAYLIST_OTHER");
        QStringList paths;
        // Uses the rows that browserMenu() selected with selectAll(); nothing in between sets the
        // selection anew.
        for (const Entry& row : ui_.browser.selectedEntries()) {
            paths.append(row.path);
        }
        // The browser's generation is read together with the selected paths, so both describe the
        // same listing.
        playlist().appendBrowserPaths(paths, ui_.browser.generation(), other);
        smoke_.smokeWaitFor(
            4s,
            [this, other] {
                // The total includes what the file held before: if the selection adds two entries,
                // as it did to the queue, 3 means it started with one.
                return playlistSmokeFileCount(other) == 3 && playlist().recentPlaylists().contains(other);
            },
            [this, session](bool appended) {
                smoke_.recordInt("browsed_playlist_added_to_recents",
                                 appended && items().size() == 2 && ui_.playback.playbackSession() == session);
                sidebar().playlistButton.click();
                int shown = 0;
                // Counts the panes still showing. Exactly one has to remain, so the hidden panel
                // leaves no second pane taking up height.
                for (int pane = 0; pane < sidebar().browserSplit.count(); ++pane) {
                    shown += sidebar().browserSplit.widget(pane)->isVisible() ? 1 : 0;
                }
                smoke_.recordInt("hide_restores_browser_height", !playlist().playlistVisible() && shown == 1);
                smoke_.finishInputSmoke();
            });
    }
};

}  // namespace

// The class is local to this file, so other code creates it here and owns the result. Nothing runs
// until start() is called, and the scenario must outlive its pending waits, whose callbacks hold
// this.
std::unique_ptr<SmokeScenario> makePlaylistScenario(SmokeHarness& smoke) {
    return std::make_unique<PlaylistScenario>(smoke);
}

}  // namespace tovrel::native
