/*
 * Clicks the buffering button through its modes and records named results for the states that
 * should follow. The steps form a chain: smokeWaitFor() takes a time limit and a condition, then
 * passes a bool to a callback that records it and starts the next step. A click moves on from the
 * mode the last one left, so the steps cannot be reordered. A video that does not load ends the
 * run; a later wait that fails is recorded and the chain goes on.
 */
#include <QFileInfo>
#include <QMenu>

#include "native/desktop/Wording.h"
#include "native/smoke/SmokeScenario.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

/// The buffer-mode button on an online video: extra buffering, then a full download that finishes while playback
/// stays paused, with its badge, its green button and the Downloads item; normal buffering again; a second full
/// download that reuses the saved copy; and a change of video that leaves the mode without losing the badge.
class DownloadScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    void start() override {
        smoke_.beginChecks();
        ui_.chrome.simulatePointer({-100, -100});
        smoke_.smokeWaitFor(
            20s, [this] { return playback().loaded() && playback().duration() > 20 && playback().onlineVideo(); },
            [this](bool loaded) {
                smoke_.recordBool("online_video_loaded", loaded);
                if (loaded) {
                    pause();
                } else {
                    smoke_.finishAspectSmoke();
                }
            });
    }

private:
    Playback& playback() { return ui_.playback; }
    BufferModes& modes() { return ui_.bufferModes; }
    Button& button() { return ui_.window.stage.controls.resilientButton; }

    bool savedFileExists() const { return QFileInfo::exists(ui_.bufferModes.lastDownloadedPath()); }

    void pause() {
        playback().setPaused(true);
        ui_.layout.setCompact(false);
        smoke_.smokeWaitFor(
            5s, [this] { return playback().paused(); },
            [this](bool paused) {
                smoke_.recordBool("paused_before_download", paused);
                startDownload();
            });
    }

    void startDownload() {
        // Captured by value in the callback below, which outlives this call. A position of 12.0
        // here and 12.2 after the download passes the 0.3 tolerance; 12.5 fails.
        const double before = playback().position();
        button().click();
        smoke_.saveInterfaceSnapshot("extra-buffering.png");
        // The mode must start at 0: clicks take it 0, 1, 2 and back to 0, and the checks here and
        // in inspectDownload() expect exactly that cycle.
        smoke_.recordInt("first_click_extra_buffering",
                         modes().bufferMode() == 1 && button().tint() == theme::systemPurple());
        button().click();
        smoke_.saveInterfaceSnapshot("full-download.png");
        // Read before the wait, while the download is still running; once it has finished,
        // inspectDownload() expects the same pointer to be null.
        smoke_.recordInt("download_prevents_idle_sleep", modes().downloadActivity() != nullptr);
        smoke_.recordInt("second_click_full_download", modes().bufferMode() == 2 &&
                                                           button().tint() == theme::systemBlue() &&
                                                           button().toolTip().contains("paused"));
        smoke_.smokeWaitFor(
            45s, [this] { return modes().downloadComplete(); },
            [this, before](bool complete) { inspectDownload(complete, before); });
    }

    // `complete` is false when the 45 seconds ran out. It is joined into the checks on the saved
    // file, so that a badge or file already there cannot pass for this download's result.
    void inspectDownload(bool complete, double before) {
        const Button& badge = ui_.window.stage.downloadBadge;
        smoke_.recordInt("download_finished_while_paused",
                         complete && playback().paused() && std::abs(playback().position() - before) < 0.3);
        smoke_.recordInt("saved_file_exists", complete && savedFileExists());
        smoke_.recordInt("saved_notice_visible", complete && badge.isVisible() &&
                                                     badge.title().contains(wording("Show in Finder")) &&
                                                     badge.toolTip().contains(wording("Delete it in Finder")));
        smoke_.recordInt("saved_download_releases_activity", modes().downloadActivity() == nullptr);
        smoke_.recordInt("saved_icon_green", complete && button().tint() == theme::systemGreen());
        smoke_.recordInt("downloads_menu_available", downloadsItemInMenu() && !modes().downloadDirectory().isEmpty());
        smoke_.saveInterfaceSnapshot("download-complete.png");

        button().click();
        smoke_.recordInt("third_click_normal_buffering", modes().bufferMode() == 0 && !button().isChecked());
        // Cleared so that the wait below needs the flag to be set anew and cannot pass on the
        // first download's value. The two clicks go from mode 0 to 2, and reuse of the copy gets 3
        // seconds instead of 45.
        modes().setDownloadComplete(false);
        button().click();
        button().click();
        smoke_.smokeWaitFor(
            3s, [this] { return modes().downloadComplete(); },
            [this](bool complete) {
                smoke_.recordInt("completed_copy_retained", complete && savedFileExists());
                changeVideo();
            });
    }

    // Looks one level below the menu root and compares the action's address, so titles do not
    // matter. Root entries without a submenu are skipped, and a disabled item counts as
    // unavailable.
    bool downloadsItemInMenu() {
        for (const QAction* menu : ui_.menu.root.actions()) {
            if (menu->menu() && menu->menu()->actions().contains(&ui_.menu.showDownloads)) {
                return ui_.menu.showDownloads.isEnabled();
            }
        }
        return false;
    }

    // What the back end's stop does, as on a change of video.
    void changeVideo() {
        playback().receiveStop();
        // The stop should take the mode from 2 to 1, not to 0, and clear completion, while the
        // badge and the last path stay.
        smoke_.recordInt("next_video_does_not_download_automatically",
                         modes().bufferMode() == 1 && !modes().downloadComplete());
        smoke_.recordInt("saved_notice_survives_video_change",
                         ui_.window.stage.downloadBadge.isVisible() && !modes().lastDownloadedPath().isEmpty());
        smoke_.finishAspectSmoke();
    }
};

}  // namespace

std::unique_ptr<SmokeScenario> makeDownloadScenario(SmokeHarness& smoke) {
    return std::make_unique<DownloadScenario>(smoke);
}

}  // namespace tovrel::native
