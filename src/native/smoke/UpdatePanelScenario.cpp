#include <QJsonObject>

#include "native/smoke/SmokeScenario.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

/// The update panel's controls in every phase, fed one made-up `update` event per phase, with no network and no
/// update behind them; also that the app menu reaches the panel and that the player exists. It keeps its own report,
/// and ends through the usual quit path.
class UpdatePanelScenario : public SmokeScenario {
public:
    using SmokeScenario::SmokeScenario;

    void start() override {
        smoke_.after(1s, [this] { runUpdateSmoke(); });
    }

private:
    void runUpdateSmoke() {
        UpdatePanel& panel = ui_.updatePanel;
        QProgressBar& bar = panel.updateProgress;
        Button& primary = panel.updatePrimary;
        Button& second = panel.updateCancel;
        const auto show = [&](const char* phase, const char* text, std::optional<double> progress = {}) {
            QJsonObject event{{"phase", phase}, {"text", text}};
            if (progress) {
                event["progress"] = *progress;
            }
            panel.receiveUpdate(Event(event));
        };
        const auto indeterminate = [&] { return bar.minimum() == 0 && bar.maximum() == 0; };

        QJsonObject report;
        const auto record = [&report](const char* name, bool value) { report[name] = value ? 1 : 0; };
        record("menu_action", menuReachesPanel());
        record("player_ready", ui_.window.stage.video.rendering());

        panel.showUpdatePanel();
        report["panel_visible"] = panel.isVisible();

        show("checking", "Checking…");
        record("checking", !bar.isHidden() && indeterminate() && second.isEnabled() && primary.isHidden());
        show("available", "A new release is available.");
        record("download_choice", !primary.isHidden() && primary.title() == "Download Update");
        show("downloading", "Downloading…", 0.5);
        record("download_progress", !bar.isHidden() && !indeterminate() &&
                                        double(bar.value() - bar.minimum()) / (bar.maximum() - bar.minimum()) == 0.5 &&
                                        second.isEnabled());
        show("ready", "Verified.");
        record("restart_choice", !primary.isHidden() && primary.title() == "Install and Restart");
        show("installing", "Validating…");
        const bool closed = panel.close();
        record("preparing_protected", !second.isEnabled() && !closed && panel.isVisible());
        show("error", "Signature verification failed.");
        record("error_visible", panel.updateText.text() == "Signature verification failed." && second.isEnabled());

        // In this phase closing cancels, so the back end really sees an `update-cancel`.
        panel.close();
        record("close_hides_panel", !panel.isVisible());

        SmokeHarness::writeReport(smoke_.options().report, report);
        ui_.menu.quit.trigger();
    }

    /// The first item of the menu opens a submenu with the item whose choice the controller routes to the panel.
    bool menuReachesPanel() const {
        const QList<QAction*> items = ui_.menu.root.actions();
        const QMenu* first = items.isEmpty() ? nullptr : items.front()->menu();
        if (!first) {
            return false;
        }
        for (const QAction* item : first->actions()) {
            if (item->text() == "Check for Updates…") {
                return item == &ui_.menu.checkForUpdates;
            }
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<SmokeScenario> makeUpdatePanelScenario(SmokeHarness& smoke) {
    return std::make_unique<UpdatePanelScenario>(smoke);
}

}  // namespace tovrel::native
