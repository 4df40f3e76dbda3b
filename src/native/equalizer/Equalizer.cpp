/*
 * Carries edits from the equalizer window out as actions and brings the resulting curve and filter
 * back to the window and the player. While a control moves, a timer sends previews;
 * flushEqualizer() sends the settled value. Actions leave through send(), which numbers them, and
 * receiveEqualizer() accepts only the answer to the latest number.
 */
#include "native/equalizer/Equalizer.h"

#include <QScreen>

#include "native/Action.h"
#include "native/player/Player.h"

namespace tovrel::native {

namespace {

constexpr double kDefaultSampleRate = 48000;
constexpr char kSampleRate[] = "audio-params/samplerate";
/// A sixtieth of a second, in the timer's whole milliseconds.
constexpr std::chrono::milliseconds kPreviewInterval{17};

/// In the order of `Equalizer::RemoteState`.
constexpr const char* kNotices[] = {"Saved automatically · Apply on release", "Saved automatically · Speaker equalizer",
                                    "Preparing EQ for speaker…", "EQ update failed · Previous speaker audio retained"};

}  // namespace

Equalizer::Equalizer(Player& player) : player_(player) {
    player_.keep(kSampleRate);
    previewTimer_.setTimerType(Qt::PreciseTimer);
    previewTimer_.setInterval(kPreviewInterval);
    connect(&previewTimer_, &QTimer::timeout, this, &Equalizer::previewEqualizer);
}

void Equalizer::showEqualizer() {
    emit aboutToShow();
    // The window is made on first use, so methods that can run earlier check window_ first.
    if (!window_) {
        createWindow();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->equalizerView.setFocus();
}

void Equalizer::requestEqualizer() {
    // Edits not yet sent go first, so that the request comes after them.
    flushEqualizer();
    send("equalizer-get", equalizerSampleRate());
}

void Equalizer::flushEqualizer() {
    // The timer and its flag are reset first, so no preview of an older state follows the final
    // value. pending_ makes a second flush send nothing.
    previewTimer_.stop();
    previewDirty_ = false;
    if (std::exchange(pending_, false)) {
        send("equalizer-set", equalizerSampleRate(), {{"equalizer", window_->currentEqualizer()}});
    }
}

void Equalizer::receiveEqualizer(const Event& event) {
    const bool applied = event.flag("apply");
    // After queries 7 and 8 have been sent, an answer to 7 is stale and dropped. Applied settings
    // are also dropped while an edit is pending, since they would overwrite the controls being
    // moved; a preview's curve still gets through.
    if (event.integer("query") != query_ || (applied && pending_)) {
        return;
    }
    curve_ = event.object("curve");
    if (!applied) {
        if (window_) {
            window_->equalizerView.setCurve(curve_);
        }
        return;
    }
    const QJsonObject previous = std::exchange(settings_, event.object("settings"));
    // The filter reaches the player whether or not the window exists.
    applyFilter(event.text("filter"));
    if (settings_ != previous) {
        emit settingsChanged();
    }
    if (window_) {
        window_->populateEqualizer(settings_, curve_);
    }
}

void Equalizer::setRemoteState(RemoteState state) {
    remoteState_ = state;
    if (window_) {
        window_->equalizerNotice.setText(kNotices[static_cast<int>(state)]);
    }
}

double Equalizer::equalizerSampleRate() const {
    const double rate = player_.current(kSampleRate).toDouble();
    // A missing rate converts to 0 and gives the default.
    return rate > 0 ? rate : kDefaultSampleRate;
}

void Equalizer::createWindow() {
    window_ = std::make_unique<EqualizerWindow>();
    sheets_.emplace(*window_);
    connect(window_.get(), &EqualizerWindow::edited, this, &Equalizer::queueEqualizer);
    connect(&window_->load, &Button::clicked, this,
            [this] { choosePreset("equalizer-load", {FilePanel::Purpose::OpenFile}); });
    connect(&window_->save, &Button::clicked, this, [this] {
        choosePreset("equalizer-save", {FilePanel::Purpose::Save, "My Equalizer.tovrel-eq"});
    });

    window_->move(window_->screen()->availableGeometry().center() - window_->rect().center());
    // Settings, curve and speaker state may have arrived before the window existed, so it catches
    // up here.
    window_->populateEqualizer(settings_, curve_);
    setRemoteState(remoteState_);
}

void Equalizer::queueEqualizer(bool final) {
    pending_ = true;
    if (final) {
        flushEqualizer();
        return;
    }
    previewDirty_ = true;
    if (!previewTimer_.isActive()) {
        // Read once per run of the timer, so the previews of one run share a sample rate.
        previewRate_ = equalizerSampleRate();
        previewTimer_.start();
    }
}

void Equalizer::previewEqualizer() {
    // Edits are gathered: ten within one interval send one preview with the latest values. An
    // interval without an edit stops the timer until queueEqualizer() starts it again.
    if (std::exchange(previewDirty_, false)) {
        send("equalizer-preview", previewRate_, {{"equalizer", window_->currentEqualizer()}});
    } else {
        previewTimer_.stop();
    }
}

void Equalizer::choosePreset(const QString& action, FilePanel::Options options) {
    flushEqualizer();
    options.extensions = QStringList{"tovrel-eq"};
    sheets_->present(
        std::make_unique<FilePanel>(options, [this, action](const QString& path) { sendPreset(action, path); }));
}

void Equalizer::sendPreset(const QString& action, const QString& path) {
    // The action carries only a path, so edits made since the panel opened have to be sent before
    // it.
    flushEqualizer();
    send(action, equalizerSampleRate(), {{"path", path}});
}

void Equalizer::applyFilter(const QString& filter) {
    // Setting the same filter again would disturb playback.
    if (std::exchange(filter_, filter) != filter) {
        // This sets the player's whole audio filter list; an empty filter clears it. "volume=2"
        // becomes "@tovrel-eq:lavfi=[volume=2]", where the part after @ is a label.
        player_.command({"set", "af", filter.isEmpty() ? QString("") : "@tovrel-eq:lavfi=[" + filter + "]"});
    }
}

void Equalizer::send(const QString& action, double sampleRate, QJsonObject keys) {
    // query_ keeps the number of the last action sent, so a new action of whatever kind makes
    // earlier answers stale.
    keys.insert("query", ++query_);
    keys.insert("sample_rate", sampleRate);
    TovrelSendAction(action, keys);
}

}  // namespace tovrel::native
