/*
 * Walks through the top bar, the sidebar search and the closing shortcut, one step starting the
 * next. The steps share the state of the real window: the revealed search field, the typed text,
 * the subfolder switch and the selected result each carry over, so their order matters. Where a
 * later step could not work without the listing, a failed wait ends the run early with the checks
 * gathered so far; elsewhere the failure is recorded and the run goes on.
 */
#include "native/Log.h"
#include "native/smoke/SmokeScenario.h"
#include "native/smoke/WindowChecks.h"
#include "native/widgets/Frames.h"
#include "native/widgets/TovrelCell.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

constexpr int kNarrowestWindow = 820;
// Height of the strip at the top of the sidebar that goes into the picture, cut down to the
// sidebar's height if that is smaller.
constexpr int kSearchControlsHeight = 135;
constexpr auto kRootName = "Holiday Root.mp4";
constexpr auto kNestedName = "Holiday Nested.mp4";

/// The top bar, the sidebar's search, playing a result found in a subfolder, keys typed into the search field, and
/// closing the window by its shortcut through the usual quit path.
///
/// Started with a folder as the launch target that holds three entries: a video "Holiday Root.mp4", and a subfolder
/// whose name has "Season" in it with a video "Holiday Nested.mp4". "HoLiDaY" matches only the first at the top level,
/// and exactly the two with subfolders.
class SearchScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    // Waits for the folder listing, since every later count of entries starts from these three.
    void start() override {
        smoke_.beginChecks();
        smoke_.smokeWaitFor(
            8s, [this] { return entries().size() == 3; },
            [this](bool listed) {
                smoke_.recordBool("initial_folder_listed", listed);
                listed ? checkTopBar() : smoke_.finishAspectSmoke();
            });
    }

private:
    void checkTopBar() {
        MainWindow& window = ui_.window;
        // What stands for a unified title bar here: no title bar of the desktop's, and the toolbar at the very top.
        const bool frameless = window.windowFlags().testFlag(Qt::FramelessWindowHint);
        smoke_.recordInt("unified_titlebar", window.toolbar.isVisible() && frameless && window.toolbar.y() == 0);
        // Both frames are converted to window coordinates, because the widgets may have different
        // parents and their own positions could not be compared.
        const QRect brand = frameInWindow(window.toolbar.header.brand);
        const QRect zoom = frameInWindow(window.windowButtons.zoomButton);
        // With a zoom button at x 60 and 14 wide, the brand has to start beyond 74, and the
        // vertical middles may differ by less than 4.
        smoke_.recordInt("brand_beside_window_buttons",
                         brand.x() > zoom.x() + zoom.width() && std::abs(middleY(brand) - middleY(zoom)) < 4);
        smoke_.recordBool("toolbar_buttons_clickable", toolbarSmokeFits(window));
        saveToolbarSnapshot(smoke_, window, "top-bar.png");

        // The frame is kept so that the narrow width lasts only for this check and its picture.
        // The layout is run by hand after each change, so that the measurements and the following
        // steps see the new sizes.
        const QRect frame = window.geometry();
        window.setGeometry({frame.topLeft(), QSize(kNarrowestWindow, frame.height())});
        ui_.layout.layout();
        smoke_.recordBool("toolbar_fits_minimum_width", toolbarSmokeFits(window));
        saveToolbarSnapshot(smoke_, window, "top-bar-narrow.png");
        window.setGeometry(frame);
        ui_.layout.layout();

        checkSearchControls();
    }

    void checkSearchControls() {
        Sidebar& sidebar = ui_.window.sidebar;
        // The click is handled before the call returns, so visibility and focus can be tested
        // directly. It also puts the focus into the field, where the typed text further down has
        // to go.
        sidebar.searchButton.click();
        smoke_.recordInt("magnifier_reveals_search", sidebar.searchVisible() && !sidebar.searchField.isHidden() &&
                                                         ui_.window.focusWidget() == &sidebar.searchField);
        const QRect field = sidebar.searchField.geometry();
        const QRect summary = frameInWindow(sidebar.searchSummary);
        // Touching edges pass: a field at x 10 and 200 wide may have the button beside it at 210,
        // but not at 209.
        smoke_.recordInt("controls_do_not_overlap",
                         field.x() + field.width() <= sidebar.recursiveSearchButton.x() &&
                             frameInWindow(sidebar.table).y() >= summary.y() + summary.height());
        smoke_.recordBool("navigation_buttons_match_bottom_controls", navigationMatchesControls());

        const int band = qMin(kSearchControlsHeight, sidebar.height());
        smoke_.saveImage(sidebar.grab(QRect(0, 0, sidebar.width(), band)).toImage(), "search-controls.png");
        smoke_.saveImage(ui_.window.stage.controls.grab().toImage(), "bottom-bar.png");

        // Mixed case on purpose: the name found is written "Holiday", so a match shows that case
        // is ignored.
        smoke_.smokeType("HoLiDaY");
        smoke_.smokeWaitFor(
            4s, [this] { return entries().size() == 1 && entries().first().name == kRootName; },
            [this](bool filtered) {
                smoke_.recordBool("typing_filters_literal_ignoring_case", filtered);
                filtered ? searchSubfolders() : smoke_.finishAspectSmoke();
            });
    }

    // Each navigation button must have the size of the screenshot button, show a symbol without a
    // title, and sit on the same middle line as the search button.
    bool navigationMatchesControls() {
        Sidebar& sidebar = ui_.window.sidebar;
        const QSize size = ui_.window.stage.controls.screenshotButton.size();
        const double searchMiddle = middleY(frameInWindow(sidebar.searchButton));
        for (const Button* button : {&sidebar.upButton, &sidebar.refreshButton, &sidebar.searchButton}) {
            const bool symbolAlone = !button->symbol().isEmpty() && button->title().isEmpty();
            if (button->size() != size || !symbolAlone ||
                std::abs(middleY(frameInWindow(*button)) - searchMiddle) > 0.1) {
                return false;
            }
        }
        return true;
    }

    void searchSubfolders() {
        Sidebar& sidebar = ui_.window.sidebar;
        sidebar.recursiveSearchButton.click();
        // Two entries may be listed before the search is over, so the summary must have stopped
        // saying so as well. The sidebar belongs to the window, which is why the callbacks can
        // hold a reference to it after this method has returned.
        smoke_.smokeWaitFor(
            5s,
            [this, &sidebar] { return entries().size() == 2 && !sidebar.searchSummary.text().contains("Searching"); },
            [this, &sidebar](bool found) {
                smoke_.recordInt("tree_toggle_includes_descendants",
                                 found && sidebar.recursiveSearchButton.isChecked());
                // Previews arrive after the results, so they get a wait of their own. Without them
                // the run still goes on to play the result.
                smoke_.smokeWaitFor(
                    8s, [this] { return ui_.browser.model().thumbnailPaths().size() == 2; },
                    [this](bool previewed) {
                        smoke_.recordBool("search_results_receive_previews", previewed);
                        playNestedResult();
                    });
            });
    }

    void playNestedResult() {
        const int row = ui_.browser.model().rowOf(nestedPath());
        // Also taken when the nested video is not listed at all, since its path is then empty.
        // Without a row there is nothing to open, so the run ends here.
        if (row < 0) {
            smoke_.recordInt("recursive_result_shows_parent", false);
            smoke_.finishAspectSmoke();
            return;
        }
        MediaTable& table = ui_.window.sidebar.table;
        table.scrollToRow(row);
        const QModelIndex index = ui_.browser.model().index(row);
        const bool rowShown = table.visualRect(index).isValid();
        const QString detail = index.data(TovrelCell::DetailRole).toString();
        smoke_.recordInt("recursive_result_shows_parent", rowShown && detail.contains("Season"));

        // Opening acts on the selection, so this row has to be the only one in it.
        table.selectOnly(row);
        ui_.browser.openSelected();
        smoke_.smokeWaitFor(
            8s, [this] { return ui_.playback.loaded(); },
            [this](bool loaded) {
                const QString& name = ui_.playback.videoName();
                smoke_.recordInt("recursive_result_plays", loaded && name == kNestedName);
                smoke_.recordInt("filename_visible_in_titlebar",
                                 loaded && ui_.window.toolbar.header.connectionLabel.text() == name &&
                                     ui_.window.windowTitle().contains(name));
                typeArrowInSearch();
            });
    }

    void typeArrowInSearch() {
        ui_.browser.focusSearch();
        // Both values are taken before the key and compared unchanged right after it, which works
        // because the key is handled within the call. Exact comparison suits the target, as it is
        // the same stored number and not a recalculated one.
        const double target = ui_.playback.lastSeekTarget();
        const auto requestedAt = ui_.playback.seekRequestedAt();
        smoke_.smokeKey(Qt::Key_Left);
        // A seek near the start also lands on 0, so only the time of the last request tells that none was made.
        smoke_.recordInt("editing_arrow_does_not_seek",
                         ui_.playback.lastSeekTarget() == target && ui_.playback.seekRequestedAt() == requestedAt);
        // Escape has to undo the whole search: the field hidden and emptied, and the three entries
        // of the folder back.
        smoke_.smokeKey(Qt::Key_Escape);
        Sidebar& sidebar = ui_.window.sidebar;
        smoke_.smokeWaitFor(
            4s, [this, &sidebar] { return !sidebar.searchVisible() && entries().size() == 3; },
            [this, &sidebar](bool restored) {
                smoke_.recordInt("escape_restores_folder", restored && sidebar.searchField.text().isEmpty());
                closeByShortcut();
            });
    }

    // The focus is put in the search field first, so the shortcut has to work from there too.
    void closeByShortcut() {
        ui_.browser.focusSearch();
        // The request must be recorded before the key is sent, because the harness watches for the
        // close and the quit only once it is true. The other two start as false and are turned
        // true by those events.
        smoke_.recordBool("command_w_requested", true);
        smoke_.recordBool("command_w_closes_window", false);
        smoke_.recordBool("command_w_uses_graceful_shutdown", false);
        // Written ahead of the key, so that a report exists even if the process ends before the
        // harness writes another.
        smoke_.writeSearchSmokeReport();
        smoke_.smokeKey(Qt::Key_W, Qt::ControlModifier, "w");
        // Takes effect only if the application is still running after two seconds; the report then
        // shows how far the close came.
        smoke_.after(2s, [this] { smoke_.finishAspectSmoke(); });
    }

    /// Where the nested video is listed, if it is.
    QString nestedPath() const {
        for (const Entry& entry : entries()) {
            if (entry.name == kNestedName) {
                return entry.path;
            }
        }
        return {};
    }

    // Refers to the browser's current list, so each poll sees the entries as they are then.
    const QList<Entry>& entries() const { return ui_.browser.entries(); }
    // Keeps the half point that whole numbers would lose: y 10 and height 25 give 22.5.
    static double middleY(const QRect& frame) { return frame.y() + frame.height() / 2.0; }
};

}  // namespace

std::unique_ptr<SmokeScenario> makeSearchScenario(SmokeHarness& smoke) {
    return std::make_unique<SearchScenario>(smoke);
}

}  // namespace tovrel::native
