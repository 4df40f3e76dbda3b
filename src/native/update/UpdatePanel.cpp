/*
 * Drives the update dialog from phases reported in events. receiveUpdate stores the phase and
 * derives the texts, the progress bar and the buttons from it; the buttons only send actions, and
 * the panel changes phase when the next event arrives. Cancelling or closing sends the cancel
 * action and hides the panel, unless an install has begun.
 */
#include "native/update/UpdatePanel.h"

#include <QCloseEvent>
#include <QScreen>

#include "native/Action.h"
#include "native/widgets/Frames.h"

namespace tovrel::native {

namespace {

constexpr int kProgressSteps = 1000;

}  // namespace

UpdatePanel::UpdatePanel() : Panel(theme::raisedGround()) {
    setWindowTitle("Tovrel Updates");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(440, 190);

    updateText.setWordWrap(true);
    updateProgress.setTextVisible(false);
    updatePrimary.setDefault(true);
    placeFromBottom(updateText, 24, 90, 392, 76);
    placeFromBottom(updateProgress, 24, 68, 392, 12);
    // Its right edge, 222 + 194 = 416, is also that of a lone Close at 316 + 100.
    placeFromBottom(updatePrimary, 222, 20, 194, 32);

    connect(&updatePrimary, &Button::clicked, this, &UpdatePanel::updatePrimaryClicked);
    connect(&updateCancel, &Button::clicked, this, &UpdatePanel::cancelUpdate);
    // Puts the panel into a complete first state; updateCancel gets its geometry only in
    // receiveUpdate.
    receiveUpdate(Event({{"phase", "checking"}, {"text", "Checking for updates…"}}));
}

void UpdatePanel::checkForUpdates() {
    // A panel already on screen is only brought forward, so no second check is sent.
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    showUpdatePanel();
    TovrelSendAction("update-check");
}

void UpdatePanel::showUpdatePanel() {
    move(screen()->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void UpdatePanel::receiveUpdate(const Event& event) {
    // Has to come first, since installing() reads phase_.
    phase_ = event.text("phase");
    const bool downloading = phase_ == "downloading";
    const bool working = phase_ == "checking" || downloading || installing();
    const bool offering = phase_ == "available" || phase_ == "ready";
    const bool cancellable = working || offering;

    updateText.setText(event.text("text"));
    updateProgress.setVisible(working);
    updateProgress.setMaximum(downloading ? kProgressSteps : 0);  // an empty range shows activity without a measure
    // A progress of 0.425 gives 425 of the 1000 steps.
    updateProgress.setValue(downloading ? qRound(event.number("progress") * kProgressSteps) : 0);
    updatePrimary.setVisible(offering);
    // A lone Close moves to the right edge, where the eye looks for the way on. A Cancel keeps its place, so that a
    // click meant for it never lands on the primary button that a new phase shows there.
    placeFromBottom(updateCancel, cancellable ? 116 : 316, 20, 100, 32);
    updatePrimary.setTitle(phase_ == "ready" ? "Install and Restart" : "Download Update");
    updateCancel.setTitle(cancellable ? "Cancel" : "Close");
    updateCancel.setEnabled(!installing());

    if (phase_ == "restart") {
        // Set before the signal, so that a directly connected slot already finds updateRestart()
        // true.
        restart_ = true;
        emit restartRequested();
    }
}

void UpdatePanel::closeEvent(QCloseEvent* event) {
    // Ignored in every phase, so Qt never closes the window itself; cancelUpdate does the hiding.
    event->ignore();
    if (!installing()) {
        cancelUpdate();
    }
}

void UpdatePanel::updatePrimaryClicked() {
    if (phase_ == "available") {
        TovrelSendAction("update-download");
    } else if (phase_ == "ready") {
        TovrelSendAction("update-install");
    }
}

void UpdatePanel::cancelUpdate() {
    TovrelSendAction("update-cancel");
    hide();
}

bool UpdatePanel::installing() const {
    return phase_ == "installing" || phase_ == "restart";
}

}  // namespace tovrel::native
