#include <QFontMetrics>
#include <QMenu>
#include <cmath>

#include "native/Log.h"
#include "native/smoke/SmokeScenario.h"
#include "native/widgets/Frames.h"
#include "native/widgets/TovrelCell.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

/// A host that can never be reached: the prepared settings save a source on it, and the scenario removes that one.
constexpr auto kFixtureHost = "fixture.invalid";
constexpr int kLongName = 80;
constexpr int kNarrowSidebar = 235;
constexpr int kWideSidebar = 310;
constexpr int kWidthTolerance = 2;

/// The window's two layouts on a fixed timeline: compact at a direct open, one click to the browser and back, the
/// sidebar's width kept through full screen, a long name wrapping in the browser, and a saved source removed while the
/// video plays. No view changes its parent here, so "a subview of the root" becomes "filling the window", and a hidden
/// split becomes a hidden sidebar.
///
/// Started with a local video whose folder holds a name longer than 80 characters, and with saved sources of which one
/// is on "fixture.invalid".
class InterfaceScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    void start() override {
        smoke_.beginChecks();
        smoke_.recordBool("initial_compact", ui_.layout.compact());
        smoke_.after(1500ms, [this] { collapsed(); });
        smoke_.after(3000ms, [this] { expanded(); });
        smoke_.after(4500ms, [this] { inFullScreen(); });
        smoke_.after(6000ms, [this] { afterFullScreen(); });
        smoke_.after(8000ms, [this] {
            smoke_.recordInt("playback_still_running", ui_.playback.loaded() && ui_.playback.position() > 1);
            smoke_.finishAspectSmoke();
        });
    }

private:
    MainWindow& window() { return ui_.window; }
    Button& browserButton() { return window().stage.controls.browserButton; }

    /// The toolbar and the sidebar are hidden, and the stage fills the window.
    bool collapsedViews() {
        return window().toolbar.isHidden() && window().sidebar.isHidden() &&
               std::abs(frameInWindow(window().stage).width() - window().width()) <= 1;
    }

    void collapsed() {
        smoke_.recordBool("external_file_loaded", ui_.playback.loaded());
        // The button's own flag: by now the chrome may have faded and hidden the bar that holds it, and the click
        // below works all the same.
        smoke_.recordInt("collapsed_geometry", ui_.layout.compact() && collapsedViews() && !browserButton().isHidden());
        smoke_.saveInterfaceSnapshot("collapsed.png");
        browserButton().click();
        const QRect stage = frameInWindow(window().stage);
        smoke_.recordInt("one_click_restore", !ui_.layout.compact() && window().toolbar.isVisible() &&
                                                  window().sidebar.isVisible() &&
                                                  stage.left() >= frameInWindow(window().sidebar).right());
        removeFixtureSource();
    }

    void removeFixtureSource() {
        const QString session = ui_.playback.playbackSession();
        const qsizetype before = ui_.sources.hosts().size();
        const std::unique_ptr<QMenu> menu = ui_.sources.removeSourcesMenu();
        const QList<QAction*> items = menu->actions();
        for (qsizetype index = 1; index < items.size(); ++index) {
            if (items[index]->data().toJsonObject()["host"].toString() == kFixtureHost) {
                items[index]->trigger();
                break;
            }
        }
        smoke_.after(500ms, [this, session, before] {
            const QList<Profile>& hosts = ui_.sources.hosts();
            const bool gone = std::ranges::none_of(
                hosts, [](const Profile& host) { return host["host"].toString() == kFixtureHost; });
            smoke_.recordInt("history_removed_without_interrupting_playback",
                             gone && hosts.size() == before - 1 && ui_.playback.loaded() &&
                                 ui_.playback.playbackSession() == session &&
                                 window().sidebar.removeSourceButton.isEnabled());
        });
    }

    void expanded() {
        window().resize(1000, 700);
        ui_.layout.setSidebarWidth(kWideSidebar);
        smoke_.recordBool("long_filename_wraps", longNameWraps());
        smoke_.saveInterfaceSnapshot("expanded.png");
        ui_.layout.setSidebarWidth(kNarrowSidebar);
        smoke_.recordInt("resized_sidebar", std::abs(window().sidebar.width() - kNarrowSidebar) <= kWidthTolerance);
        smoke_.saveInterfaceSnapshot("narrow.png");
        browserButton().click();
        ui_.layout.fullscreen();
    }

    /// The first name longer than 80 characters is drawn in the 11-point title font, wraps, and fits its row.
    bool longNameWraps() {
        MediaTable& table = window().sidebar.table;
        const QList<Entry>& entries = ui_.browser.entries();
        const auto found =
            std::ranges::find_if(entries, [](const Entry& entry) { return entry.name.size() > kLongName; });
        const auto* cell = dynamic_cast<const TovrelCell*>(table.itemDelegate());
        if (found == entries.end() || !cell) {
            return false;
        }
        const int row = static_cast<int>(found - entries.begin());
        table.scrollTo(table.model()->index(row, 0));
        const QSize size(table.columnWidth(0), table.rowHeight(row));
        const TovrelCell::Layout layout = cell->layout(size);
        const QFont font = TovrelCell::titleFont();
        const int needed = QFontMetrics(font)
                               .boundingRect(QRect(0, 0, layout.title.width(), 100'000),
                                             Qt::TextWordWrap | Qt::TextWrapAnywhere, found->name)
                               .height();
        logLine(QString::asprintf("Filename layout: column=%.1f cell=%.1f text=%.1f available=%.1f needed=%.1f",
                                  double(table.columnWidth(0)), double(size.width()), double(layout.title.width()),
                                  double(layout.title.height()), double(needed)));
        return font.pixelSize() == 11 && layout.titleWraps && size.height() > TovrelCell::kShortestRow &&
               needed <= layout.title.height();
    }

    void inFullScreen() {
        const QRect controls = frameInWindow(window().stage.controls);
        smoke_.recordInt("compact_fullscreen", ui_.layout.videoFullscreen() && window().toolbar.isHidden() &&
                                                   window().sidebar.isHidden() && window().rect().contains(controls));
        ui_.layout.fullscreen();
    }

    void afterFullScreen() {
        smoke_.recordInt("compact_after_fullscreen", ui_.layout.compact() && !ui_.layout.videoFullscreen() &&
                                                         window().toolbar.isHidden() && window().sidebar.isHidden());
        browserButton().click();
        smoke_.recordInt(
            "sidebar_width_restored",
            !ui_.layout.compact() && std::abs(window().sidebar.width() - kNarrowSidebar) <= kWidthTolerance);
        smoke_.saveInterfaceSnapshot("restored.png");
    }
};

}  // namespace

std::unique_ptr<SmokeScenario> makeInterfaceScenario(SmokeHarness& smoke) {
    return std::make_unique<InterfaceScenario>(smoke);
}

}  // namespace tovrel::native
