#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <memory>

#include "native/smoke/SmokeScenario.h"
#include "native/smoke/TovrelSmokeDrag.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

/// The five ways in, in order: what is put on the private clipboard, and how it is delivered.
enum class Step { FileDrop, LinkPaste, FilePaste, PathPaste, LinkDropFullscreen, LeaveFullscreen };

constexpr const char* kStepNames[] = {"file_drop", "link_paste", "file_paste", "path_paste", "link_drop_fullscreen"};

/// How the window takes media by paste and by drop: text, a refused or cancelled drag and a move-only drag open
/// nothing; a drop of two files opens the first; a link in blanks, a file URL and a path can be pasted; a link can be
/// dropped in full screen; each open collapses the window once and plays, and the browser then shows the file; a text
/// field that has the focus owns paste. Everything goes through a clipboard of the scenario's own, so the user's is
/// never touched.
///
/// On Linux a file manager drops plain file URLs; the macOS file-reference form, and its check, do not exist here.
class InputScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    void start() override {
        smoke_.beginChecks();
        file_ = qEnvironmentVariable("TOVREL_INPUT_FILE");
        secondFile_ = qEnvironmentVariable("TOVREL_INPUT_SECOND_FILE");
        url_ = qEnvironmentVariable("TOVREL_INPUT_URL");
        ui_.opener.setSmokeInputPasteboard(&pasteboard_);
        smoke_.after(500ms, [this] { refusals(); });
    }

private:
    MainWindow& window() { return ui_.window; }
    quint64 opens() const { return ui_.opener.openSerial(); }

    void paste() { smoke_.smokeKey(Qt::Key_V, Qt::ControlModifier, "v"); }

    TovrelSmokeDrag drag(Qt::DropActions allowed = Qt::CopyAction) {
        TovrelSmokeDrag drag;
        drag.draggingPasteboard = &pasteboard_;
        drag.draggingSourceOperationMask = allowed;
        drag.draggingDestinationWindow = &window();
        return drag;
    }

    QPoint middle() { return window().rect().center(); }

    /// Entered, prepared, performed and concluded: true when the window took the drop of one item.
    bool drop() {
        TovrelSmokeDrag smokeDrag = drag();
        return smokeDrag.draggingEntered(middle()) && smokeDrag.performDragOperation(middle()) &&
               smokeDrag.numberOfValidItemsForDrop == 1;
    }

    void putText(const QString& text) {
        pasteboard_.clear();
        pasteboard_.setText(text);
    }

    void refusals() {
        window().stage.video.setFocus();
        const quint64 before = opens();

        putText("ordinary copied text");
        paste();
        smoke_.recordInt("invalid_paste_does_not_open", opens() == before);

        TovrelSmokeDrag text = drag();
        const bool entered = text.draggingEntered(middle());
        const bool performed = text.performDragOperation(middle());
        smoke_.recordInt("invalid_drop_rejected", !entered && !performed && opens() == before);

        putText(url_);
        TovrelSmokeDrag cancelled = drag();
        cancelled.draggingEntered(middle());
        cancelled.draggingExited();
        smoke_.recordInt("cancelled_drag_does_not_open",
                         !cancelled.performDragOperation(middle()) && opens() == before);

        TovrelSmokeDrag moveOnly = drag(Qt::MoveAction);
        smoke_.recordInt("drop_never_moves_source", !moveOnly.draggingEntered(middle()));
        step(Step::FileDrop);
    }

    void fill(Step step) {
        pasteboard_.clear();
        switch (step) {
            case Step::FileDrop:
                pasteboard_.setUrls({QUrl::fromLocalFile(file_), QUrl::fromLocalFile(secondFile_)});
                break;
            case Step::LinkPaste: pasteboard_.setText(QString("\n %1 \n").arg(url_)); break;
            case Step::FilePaste: pasteboard_.setUrls({QUrl::fromLocalFile(file_)}); break;
            case Step::PathPaste: pasteboard_.setText(file_); break;
            case Step::LinkDropFullscreen:
                pasteboard_.setUrls({QUrl(url_)});
                pasteboard_.setText("A browser link title");
                break;
            case Step::LeaveFullscreen: break;
        }
    }

    void step(Step step) {
        if (step == Step::LeaveFullscreen) {
            leaveFullscreen();
            return;
        }
        const QString name = kStepNames[static_cast<int>(step)];
        const bool link = step == Step::LinkPaste || step == Step::LinkDropFullscreen;
        const QString session = ui_.playback.playbackSession();
        const quint64 before = opens();
        fill(step);

        if (step == Step::FilePaste) {
            window().sidebar.table.setFocus();
        } else {
            window().stage.video.setFocus();
        }
        if (step == Step::FileDrop || step == Step::LinkDropFullscreen) {
            smoke_.recordBool(name + "_accepted", drop());
        } else {
            smoke_.recordInt(name + "_responder", ui_.opener.canPasteToPlayer());
            paste();
        }
        smoke_.recordInt(name + "_one_open_collapsed", opens() == before + 1 && ui_.layout.compact());

        smoke_.smokeWaitFor(
            10s,
            [this, session, link] {
                const Playback& playback = ui_.playback;
                return playback.loaded() && !playback.paused() && playback.playbackSession() != session &&
                       playback.onlineVideo() == link && playback.position() > 0.05;
            },
            [this, step, name, link, before](bool plays) {
                smoke_.recordBool(name + "_plays", plays);
                if (!plays) {
                    smoke_.finishInputSmoke();
                } else if (step == Step::LinkDropFullscreen) {
                    smoke_.recordInt("drop_preserves_fullscreen",
                                     ui_.layout.videoFullscreen() && window().isFullScreen());
                    this->step(Step::LeaveFullscreen);
                } else {
                    showsInBrowser(step, name, link, before);
                }
            });
    }

    void showsInBrowser(Step step, const QString& name, bool link, quint64 before) {
        window().stage.controls.browserButton.click();
        const std::optional<Entry> selected = ui_.browser.selected();
        const QList<Entry>& entries = ui_.browser.entries();
        const QString path = link ? (entries.isEmpty() ? QString() : entries.first().path) : composed(file_);
        const QString folder = link ? "/" : composed(QFileInfo(file_).absolutePath());
        smoke_.recordInt(name + "_folder_and_selection", !ui_.layout.compact() &&
                                                             composed(ui_.browser.folder()) == folder && selected &&
                                                             composed(selected->path) == path && selectedRowVisible());
        if (step == Step::FileDrop) {
            smoke_.recordInt("multiple_file_drop_plays_only_first",
                             opens() == before + 1 && selected && composed(selected->path) == composed(file_));
            smoke_.saveInterfaceSnapshot("dropped-file-browser.png");
            searchFieldOwnsPaste();
        }
        if (step == Step::PathPaste) {
            ui_.layout.fullscreen();
            smoke_.smokeWaitFor(
                4s, [this] { return window().isFullScreen() && !window().windowFullscreenTransition(); },
                [this](bool entered) {
                    smoke_.recordBool("entered_fullscreen_for_drop", entered);
                    this->step(Step::LinkDropFullscreen);
                });
            return;
        }
        this->step(static_cast<Step>(static_cast<int>(step) + 1));
    }

    /// With the search field focused, a paste is the field's: it takes the link as text and opens nothing.
    void searchFieldOwnsPaste() {
        ui_.browser.focusSearch();
        auto* field = qobject_cast<QLineEdit*>(window().focusWidget());
        const quint64 before = opens();
        smoke_.recordInt("text_editor_owns_paste", field && !ui_.opener.canPasteToPlayer());
        if (field) {
            field->clear();
        }
        // A text field pastes from the system clipboard, which the check borrows and gives back as it was. The
        // scenario's own clipboard holds the link as well, so that a paste taken by the window would open it.
        putText(url_);
        QClipboard* clipboard = QGuiApplication::clipboard();
        auto kept = std::make_unique<QMimeData>();
        if (const QMimeData* held = clipboard->mimeData()) {
            for (const QString& format : held->formats()) {
                kept->setData(format, held->data(format));
            }
        }
        clipboard->setText(url_);
        paste();
        smoke_.recordInt("text_paste_does_not_open", field && field->text() == url_ && opens() == before);
        clipboard->setMimeData(kept.release());
        smoke_.smokeKey(Qt::Key_Escape);
    }

    bool selectedRowVisible() {
        MediaTable& table = window().sidebar.table;
        const QModelIndexList rows = table.selectionModel()->selectedRows();
        return !rows.isEmpty() && table.viewport()->rect().contains(table.visualRect(rows.first()));
    }

    void leaveFullscreen() {
        ui_.layout.fullscreen();
        smoke_.smokeWaitFor(
            4s, [this] { return !window().isFullScreen() && !window().windowFullscreenTransition(); },
            [this](bool left) {
                ui_.layout.setCompact(false);
                smoke_.recordInt("drop_fullscreen_restores_selected_file",
                                 left && ui_.browser.selected() && ui_.playback.loaded() && ui_.playback.onlineVideo());
                smoke_.finishInputSmoke();
            });
    }

    static QString composed(const QString& path) {
        return QDir::cleanPath(path).normalized(QString::NormalizationForm_C);
    }

    QMimeData pasteboard_;
    QString file_;
    QString secondFile_;
    QString url_;
};

}  // namespace

std::unique_ptr<SmokeScenario> makeInputScenario(SmokeHarness& smoke) {
    return std::make_unique<InputScenario>(smoke);
}

}  // namespace tovrel::native
