#include <QItemSelectionModel>
#include <cmath>

#include "native/smoke/SmokeScenario.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

constexpr int kSidebarWidth = 280;
constexpr int kVideoWidth = 1000;

/// Stages the window for a picture of it: the sidebar open with the playing file selected, the video fitted to its
/// shape, no previews; then, while the video plays, takes the window's image as the desktop shows it and ends the run.
/// It writes a report of its own, with the conditions it met.
///
/// Started with a video whose folder the browser lists as the launch target, and `--snapshot` (TOVREL_SITE_SNAPSHOT).
class SiteSnapshotScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    void start() override {
        smoke_.after(1s, [this] { stage(); });
        smoke_.after(2s, [this] { alignedWhilePlaying_ = playing() && aspectMatched(); });
        smoke_.after(8s, [this] {
            ui_.chrome.dismissSeekPanel();
            ui_.window.bringToFront();
            ui_.window.update();
            smoke_.after(200ms, [this] { takeImage(); });
        });
    }

private:
    void stage() {
        ui_.layout.setCompact(false);
        ui_.layout.setSidebarWidth(kSidebarWidth);
        ui_.layout.fitVideoWidth(kVideoWidth - Divider::kThickness);
        MediaTable& table = ui_.window.sidebar.table;
        const QList<Entry>& entries = ui_.browser.entries();
        const auto playing = std::ranges::find_if(
            entries, [this](const Entry& entry) { return entry.name == ui_.playback.videoName(); });
        table.clearSelection();
        if (playing != entries.end()) {
            table.selectRow(static_cast<int>(playing - entries.begin()));
        }
    }

    void takeImage() {
        const bool aspect = aspectMatched();
        const bool ready = playing() && !ui_.layout.compact() && ui_.playback.position() > 1 && aspect &&
                           !ui_.browser.entries().isEmpty();
        const bool saved = ready && smoke_.saveDesktopSnapshot();
        const QSize video = ui_.window.stage.video.size();
        const QJsonObject report{
            {"screenshot_saved", saved},
            {"playing", playing() ? 1 : 0},
            {"sidebar_visible", !ui_.layout.compact() && ui_.window.split.isVisible() ? 1 : 0},
            {"position", ui_.playback.position()},
            {"entries", ui_.browser.entries().size()},
            {"aspect_matched", aspect},
            {"aspect_matched_while_playing", alignedWhilePlaying_},
            {"video_aspect", ui_.layout.videoAspect()},
            {"video_width", video.width()},
            {"video_height", video.height()},
        };
        smoke_.finishWithReport(report);
    }

    bool playing() const { return ui_.playback.loaded() && !ui_.playback.paused(); }

    /// The video view has the picture's shape, to within a point.
    bool aspectMatched() const {
        const double aspect = ui_.layout.videoAspect();
        const QSize video = ui_.window.stage.video.size();
        return aspect > 0 && std::abs(video.width() - video.height() * aspect) <= std::max(aspect, 1.0);
    }

    bool alignedWhilePlaying_ = false;
};

}  // namespace

std::unique_ptr<SmokeScenario> makeSiteSnapshotScenario(SmokeHarness& smoke) {
    return std::make_unique<SiteSnapshotScenario>(smoke);
}

}  // namespace tovrel::native
