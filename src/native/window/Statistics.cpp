/*
 * Composes the buffering line from the seconds buffered and the latest transfer report. Playback
 * ticks, starts and stops, changes of the chrome and the user's setting all lead to
 * `updateStatistics`, which alone decides whether the line shows.
 */
#include "native/window/Statistics.h"

#include <QAction>

#include "native/Action.h"
#include "native/player/Playback.h"
#include "native/widgets/Label.h"
#include "native/window/OverlayChrome.h"

namespace tovrel::native {
namespace {

QString transferText(double mebibytesPerSecond, qint64 reads) {
    return QString::asprintf("%.1f MiB/s · %lld parallel reads", mebibytesPerSecond, reads);
}

}  // namespace

Statistics::Statistics(Label& bufferLabel, QAction& menuItem, Playback& playback, OverlayChrome& chrome)
    : bufferLabel_(bufferLabel), menuItem_(menuItem), playback_(playback), chrome_(chrome) {
    connect(&menuItem, &QAction::triggered, this, &Statistics::toggleStatistics);
    connect(&chrome, &OverlayChrome::visibilityApplied, this, &Statistics::updateStatistics);
    connect(&playback, &Playback::ticked, this, &Statistics::updateStatistics);
    connect(&playback, &Playback::stopped, this, &Statistics::updateStatistics);
    connect(&playback, &Playback::starting, this, [this] {
        transferSummary_ = transferText(0, 0);
        updateStatistics();
    });
}

void Statistics::receivePreferences(const Event& event) {
    setShowStatistics(event.flag("show_statistics"));
}

// Only stores the text, which reaches the label with the next update, such as a playback tick.
// Reports are dropped while the line is not wanted or the video is not online.
void Statistics::receiveTransfer(const Event& event) {
    if (takesRoom()) {
        transferSummary_ = transferText(event.number("rate"), event.integer("active"));
    }
}

bool Statistics::takesRoom() const {
    return showStatistics_ && playback_.onlineVideo();
}

// Only the user's own toggle is sent on. A value from the preferences goes straight to
// `setShowStatistics`, and so is not echoed back.
void Statistics::toggleStatistics() {
    setShowStatistics(!showStatistics_);
    TovrelSendAction("show-statistics", {{"enabled", showStatistics_}});
}

void Statistics::setShowStatistics(bool show) {
    showStatistics_ = show;
    menuItem_.setChecked(show);
    updateStatistics();
    emit toggled();
}

void Statistics::updateStatistics() {
    const bool shown = takesRoom() && playback_.loaded() && chrome_.chromeVisible();
    bufferLabel_.setVisible(shown);
    if (shown) {
        // With 12.6 seconds buffered and no transfer reported since the start, this reads "13 s
        // buffered   ·   0.0 MiB/s · 0 parallel reads".
        bufferLabel_.setText(QString::asprintf("%.0f s buffered   ·   ", playback_.buffered()) + transferSummary_);
    }
}

}  // namespace tovrel::native
