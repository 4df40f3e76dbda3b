/*
 * Moves playback to one external output at a time and brings it back to the local player.
 * beginRemoteOutput makes an output current, installs its callbacks and sends "prepare"; the
 * answer arrives in receiveReady, which gives the output its URL. The output then reports through
 * its callbacks: connecting leads to handOver, stopping to returnFrom. Answers are matched by
 * session and by airplayQuery_, which goes up with each preparation, so late ones are dropped. An
 * equalizer change during remote playback runs through "prepare" again and ends in "commit" or
 * "discard".
 */
#include "native/outputs/Outputs.h"

#include <QMenu>
#include <QTimer>

#include "native/Action.h"
#include "native/desktop/Mpris.h"
#include "native/equalizer/Equalizer.h"
#include "native/outputs/AirPlayRemote.h"
#include "native/outputs/TovrelSpeakerOutput.h"
#include "native/player/BufferModes.h"
#include "native/player/Playback.h"
#include "native/player/Recording.h"
#include "native/widgets/Sheets.h"
#include "native/window/MainMenu.h"
#include "native/window/MainWindow.h"
#include "native/window/Notices.h"
#include "native/window/OverlayChrome.h"

namespace tovrel::native {

namespace {

// Sent to the output at hand-over when a buffer mode other than normal is on; otherwise it gets
// kBufferSeconds.
constexpr double kExtraBufferSeconds = 120;
constexpr double kBufferSeconds = 30;
const char* const kOpenMedia = "Open a media file before choosing an output";

// JSON values in Qt take a signed 64-bit integer but no unsigned one. The receiving side casts
// back to quint64 before comparing, so the number survives the round trip.
qint64 counter(quint64 value) {
    return static_cast<qint64>(value);
}

}  // namespace

Outputs::Outputs(MainWindow& window, MainMenu& menu, Sheets& sheets, OverlayChrome& chrome, Playback& playback,
                 Notices& notices, BufferModes& bufferModes, Equalizer& equalizer, Recording& recording)
    : window_(window),
      sheets_(sheets),
      chrome_(chrome),
      playback_(playback),
      notices_(notices),
      bufferModes_(bufferModes),
      equalizer_(equalizer),
      recording_(recording),
      mpris_(std::make_unique<Mpris>(nowPlaying_)) {
    connect(&window.stage.controls.outputButton, &Button::clicked, this, &Outputs::outputs);
    connect(&menu.airplay, &QAction::triggered, this, &Outputs::airplay);
    connect(&menu.networkSpeakers, &QAction::triggered, this, &Outputs::networkSpeakers);
    connect(&playback, &Playback::ticked, this, &Outputs::showSynchronizingStatus);
    // A new file, a stop or a torrent's start-up ends the output where it stands.
    connect(&playback, &Playback::ending, this, [this] {
        if (current_) {
            current_->stopReturningToLocal(false);
        }
    });
    connect(&equalizer, &Equalizer::settingsChanged, this, [this] {
        if (current_) {
            refreshAirPlayEqualizer();
        }
    });
    connect(&equalizer, &Equalizer::aboutToShow, this, [this] {
        // An AirPlay output that no receiver plays yet would go on with the old sound.
        if (current_ && current_->kind() == "airplay" && !current_->remoteRouteActive()) {
            current_->stopReturningToLocal(true);
        }
    });
}

Outputs::~Outputs() {
    if (current_) {
        // Cleared first, so that an output that still reports something while it is being
        // destroyed no longer reaches this object.
        current_->callbacks = {};
        playback_.setRemoteOutput(nullptr);
    }
}

// Null when nothing is current and also when the current output is of another type.
AirPlayOutput* Outputs::airplayOutput() const {
    auto* remote = dynamic_cast<AirPlayRemote*>(current_.get());
    return remote ? &remote->airplay() : nullptr;
}

TovrelSpeakerOutput* Outputs::speakerOutput() const {
    return dynamic_cast<TovrelSpeakerOutput*>(current_.get());
}

QJsonObject Outputs::equalizerSettings() const {
    const QJsonObject& settings = equalizer_.equalizerSettings();
    // Without stored settings the back end still gets an explicit "off" with no points, not an
    // empty object.
    return settings.isEmpty() ? QJsonObject{{"enabled", false}, {"points", QJsonArray()}} : settings;
}

bool Outputs::bufferModeOn() const {
    return bufferModes_.bufferMode() != BufferModes::BufferModeNormal;
}

void Outputs::outputs() {
    Button& anchor = window_.stage.controls.outputButton;
    if (current_) {
        current_->showFrom(anchor);
        return;
    }
    // popup() returns at once, so the menu has to live in a member; the assignment deletes the one
    // from the previous click.
    menu_ = std::make_unique<QMenu>(&window_);
    menu_->addAction("AirPlay…", this, &Outputs::airplay);
    menu_->addAction("Network Speakers…", this, &Outputs::networkSpeakers);
    emit outputMenuShown(*menu_);
    // The position is relative to the button's top left corner. With a menu 60 high and a button
    // 28 high, y is 28 - 60 - 28 = -60, which puts the menu's bottom edge at the button's top.
    menu_->popup(anchor.mapToGlobal(QPoint(0, 28 - menu_->sizeHint().height() - anchor.height())));
}

void Outputs::airplay() {
    if (current_ && current_->kind() == "airplay") {
        // With an output already current this only brings up its popover again; nothing is
        // prepared anew.
        beginRemoteOutput(current_);
        return;
    }
    // Checked before the current output is stopped, so a refused request leaves that output
    // playing.
    if (!playback_.loaded() || playback_.playbackSession().isEmpty()) {
        notices_.showStatus(kOpenMedia);
        return;
    }
    if (current_) {
        // beginRemoteOutput merely shows an output that is still current, so the old one has to
        // end before the new one can take its place.
        current_->stopReturningToLocal(true);
    }
    auto output = std::make_shared<AirPlayRemote>(nowPlaying_);
    // Asked for at the time a receiver is chosen, since local playback may have moved on since
    // this output was made.
    output->airplay().handOverPosition = [this] { return playback_.position(); };
    beginRemoteOutput(std::move(output));
}

void Outputs::networkSpeakers() {
    if (!playback_.loaded() || !playback_.audioOnly()) {
        notices_.showStatus("Open an audio file to play on a network speaker");
        return;
    }
    if (speakerPicker_) {
        return;
    }
    auto picker = std::make_unique<SpeakerPicker>();
    // A plain pointer that doesn't own the picker: ownership moves to the sheets below, and
    // closePicker resets the pointer when the sheet is answered. While it is set, a second request
    // opens no second picker.
    speakerPicker_ = picker.get();
    connect(picker.get(), &SpeakerPicker::refreshRequested, this, &Outputs::refreshSpeakers);
    connect(picker.get(), &Sheet::answered, this,
            [this, sheet = picker.get()](int button) { closePicker(*sheet, button); });
    // Called before the sheet is presented, so the picker already shows that it is searching when
    // it appears.
    refreshSpeakers();
    sheets_.present(std::move(picker));
}

void Outputs::closePicker(SpeakerPicker& picker, int button) {
    // The selection is read before the pointer is dropped. From then on receiveDevices ignores
    // lists that are still on their way. Any button but 0, or no selection, leaves the current
    // output as it is.
    const auto device = picker.selectedDevice();
    speakerPicker_ = nullptr;
    if (button != 0 || !device) {
        return;
    }
    if (current_) {
        current_->stopReturningToLocal(true);
    }
    beginRemoteOutput(makeSpeakerOutput((*device)["id"].toString(), (*device)["name"].toString()));
}

std::shared_ptr<TovrelSpeakerOutput> Outputs::makeSpeakerOutput(const QString& id, const QString& name) {
    auto output = std::make_shared<TovrelSpeakerOutput>(nowPlaying_);
    output->setDeviceID(id);
    output->setDisplayName(name);
    return output;
}

void Outputs::refreshSpeakers() {
    // The new number makes answers to earlier scans stale: once scan 4 has started, a list that
    // answers scan 3 is dropped in receiveDevices.
    ++speakerScan_;
    if (speakerPicker_) {
        speakerPicker_->showSearching();
    }
    TovrelSendAction("upnp-discover", {{"query", counter(speakerScan_)}});
}

void Outputs::receiveDevices(const Event& event) {
    if (speakerPicker_ && static_cast<quint64>(event.integer("query")) == speakerScan_) {
        speakerPicker_->showDevices(event.json()["devices"], event.json()["text"]);
    }
}

void Outputs::beginRemoteOutput(std::shared_ptr<TovrelRemoteOutput> output) {
    if (!output) {
        return;
    }
    chrome_.showVideoControls();
    chrome_.hideSeekPanel();
    chrome_.dismissSeekPanel();
    Button& anchor = window_.stage.controls.outputButton;
    if (current_) {
        current_->showFrom(anchor);
        return;
    }
    if (!playback_.loaded() || playback_.playbackSession().isEmpty()) {
        notices_.showStatus(kOpenMedia);
        return;
    }
    // Session and number are fixed here for the callbacks; the member may go up later, when the
    // equalizer changes.
    const quint64 query = ++airplayQuery_;
    const QString session = playback_.playbackSession();
    // The output must be current before its callbacks can act and before sendOutputAction reads
    // its kind. Playback gets only a raw pointer, so returnFrom and the destructor have to take it
    // back.
    current_ = output;
    playback_.setRemoteOutput(output.get());
    output->setTestLocalReceiver(testReceiver_);
    output->setMediaTitle(playback_.videoName());
    output->setAudioOnly(playback_.audioOnly());
    // Installed before the popover opens, so that nothing the user does there goes unheard.
    installCallbacks(output, session, query);
    emit outputChanged();
    output->showFrom(anchor);
    sendOutputAction("prepare", {{"output", output->outputID()},
                                 {"session", session},
                                 {"query", counter(query)},
                                 {"enabled", bufferModeOn()},
                                 {"item", output->deviceID()},
                                 {"equalizer", equalizerSettings()}});
}

void Outputs::installCallbacks(const std::shared_ptr<TovrelRemoteOutput>& output, const QString& session,
                               quint64 query) {
    // Turns null when this object is destroyed. The output is captured weakly because it stores
    // these callbacks itself: a strong capture would be a cycle that keeps it alive for good.
    const QPointer<Outputs> self(this);
    const std::weak_ptr<TovrelRemoteOutput> weak(output);
    const QString kind = output->kind();
    const QString id = output->outputID();
    // Each callback holds both sides weakly, and acts only while its output is still the current one.
    const auto current = [self, weak]() -> std::shared_ptr<TovrelRemoteOutput> {
        auto strong = weak.lock();
        return self && strong && self->current_ == strong ? strong : nullptr;
    };
    if (auto* speaker = dynamic_cast<TovrelSpeakerOutput*>(output.get())) {
        // The "action" entry becomes the name of the action and the rest its keys. The session
        // stays the one from installation, while the number is the latest at the time of sending.
        speaker->send = [self, current, session](const QJsonObject& action) {
            if (const auto output = current()) {
                QJsonObject keys = action;
                const QString name = keys.take("action").toString();
                keys["session"] = session;
                keys["query"] = counter(self->airplayQuery_);
                keys["output"] = output->outputID();
                TovrelSendAction(name, keys);
            }
        };
    }
    output->callbacks = {
        .onConnect =
            [self, current, session] {
                if (const auto output = current()) {
                    self->handOver(*output, session);
                }
            },
        .onStop =
            [self, current, kind, id, session, query](bool returning, double position, bool paused,
                                                      const QString& error) {
                // The stop is sent even when this output is no longer current; kind and id are
                // copies for that reason. Installed with query 5 and raised to 7 by equalizer
                // changes, a current output sends 7. One that has been superseded sends its own 5,
                // as the newer number may belong to its successor.
                const auto output = current();
                TovrelSendAction(
                    kind + "-stop",
                    {{"output", id}, {"session", session}, {"query", counter(output ? self->airplayQuery_ : query)}});
                if (output) {
                    self->returnFrom(session, returning, position, paused, error);
                }
            },
        .onReady =
            [self, current] {
                if (current()) {
                    emit self->outputReady();
                }
            },
        .onReplacementApplied =
            [self, current] {
                if (current()) {
                    self->replacementApplied();
                }
            },
        .onReplacementFailed =
            [self, current](const QString& text) {
                if (current()) {
                    self->replacementFailed(text);
                }
            },
    };
}

void Outputs::handOver(TovrelRemoteOutput& output, const QString& session) {
    // Another file may have been opened while the receiver was connecting; its playback must not
    // be handed to this output.
    if (playback_.playbackSession() != session) {
        return;
    }
    const Playback::Handover from = playback_.handOver();
    // The buffer length is set before playback starts, so that it already applies to the start.
    output.setBufferSeconds(bufferModeOn() ? kExtraBufferSeconds : kBufferSeconds);
    output.startAt(from.position, from.paused);
    layoutAirPlay();
    notices_.showStatus(QString("Connecting to %1").arg(output.displayName()));
    emit handedOver();
}

void Outputs::returnFrom(const QString& session, bool returning, double position, bool paused, const QString& error) {
    // A clip that is being recorded ends where the output stood, before the local player's stale position counts.
    if (recording_.recording() && playback_.usingAirPlay()) {
        recording_.stopRecording();
    }
    // Leaves current_ empty, so later callbacks from this output find it no longer current and
    // this teardown runs once per output.
    releaseCurrent();
    playback_.setRemoteOutput(nullptr);
    airplayEQPending_ = false;
    airplayEQAgain_ = false;
    airplayEQError_ = false;
    layoutAirPlay();
    emit outputChanged();
    // The position belongs to the session that was handed over. If another file is open by now, it
    // must not jump there.
    if (returning && playback_.playbackSession() == session) {
        playback_.resumeLocally({position, paused});
        notices_.showStatus("Playing on this Mac");
        emit returnedToLocal();
    }
    // Shown last and whether or not playback came back, so the status message above doesn't
    // replace it.
    if (!error.isEmpty()) {
        notices_.error(error);
    }
}

void Outputs::releaseCurrent() {
    // The output may be ending from inside one of its own calls, so it lives until that call has returned.
    retired_.push_back(std::move(current_));
    // A zero timer fires once control is back in the event loop. With this object as its context
    // it is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, [this] { retired_.clear(); });
}

// Tells whether an event answers the latest preparation for the open file. If an equalizer change
// raises the number from 4 to 5, the answer to 4 fails here, and so does one for another session.
bool Outputs::preparing(const Event& event) const {
    return current_ && event.text("session") == playback_.playbackSession() &&
           static_cast<quint64>(event.integer("query")) == airplayQuery_;
}

void Outputs::receiveProgress(const Event& event) {
    if (preparing(event)) {
        current_->preparationProgress(event.text("text"));
    }
}

void Outputs::receiveReady(const Event& event) {
    if (!preparing(event)) {
        return;
    }
    // This copy keeps the output alive through the calls below, even if one of them ends it.
    const std::shared_ptr<TovrelRemoteOutput> output = current_;
    if (auto* speaker = speakerOutput()) {
        speaker->receive(event);
    }
    if (event.flag("replace") && playback_.usingAirPlay()) {
        output->replacePresentation(event.json());
        return;
    }
    // A change of the equalizer while the output was still being prepared comes back as its first presentation.
    airplayEQPending_ = false;
    // These values are set before prepareURL, so the output has them when it starts on the URL.
    // Without a default subtitle the index is -1, since 0 is a valid one.
    output->setDefaultSubtitle(event.has("default_subtitle") ? static_cast<int>(event.integer("default_subtitle"))
                                                             : -1);
    output->setPresentationDuration(event.number("duration"));
    output->setProgressive(event.flag("progressive"));
    output->setAudioOnly(event.flag("audio"));
    output->prepareURL(QUrl(event.text("url")));
    refreshEqualizerLabels();
}

void Outputs::receiveError(const Event& event) {
    if (!preparing(event)) {
        return;
    }
    // A failed replacement costs only the new sound: the old presentation plays on and the
    // callback reports the error. Once replacementSeeking is true the new presentation has already
    // been swapped in, so an error then ends the output, as it does during the first preparation.
    if (event.flag("replace") && playback_.usingAirPlay() && airplayEQPending_ && !current_->replacementSeeking()) {
        current_->cancelReplacement();
        if (current_->callbacks.onReplacementFailed) {
            current_->callbacks.onReplacementFailed(event.text("text"));
        }
    } else {
        current_->fail(event.text("text"));
    }
}

void Outputs::receiveControlError(const Event& event) {
    // A failed control command is only reported; the speaker output itself goes on.
    if (speakerOutput() && event.text("output") == current_->outputID()) {
        notices_.showStatus(event.text("text"));
    }
}

void Outputs::receiveSpeakerEvent(const Event& event) {
    if (auto* speaker = speakerOutput(); speaker && event.text("output") == speaker->outputID()) {
        speaker->receive(event);
    }
}

void Outputs::refreshAirPlayEqualizer() {
    if (!current_) {
        return;
    }
    if (current_->kind() == "airplay" && !current_->remoteRouteActive()) {
        current_->stopReturningToLocal(true);
        return;
    }
    if (current_->replacementSeeking()) {
        // The swap under way is left to finish. replacementApplied sees the flag and starts again
        // with the settings of that time, so several changes in between lead to one new
        // preparation.
        airplayEQAgain_ = true;
        return;
    }
    current_->cancelReplacement();
    // Raised after the cancelled replacement, so that a late answer to it fails the test in
    // preparing.
    ++airplayQuery_;
    airplayEQPending_ = true;
    airplayEQError_ = false;
    refreshEqualizerLabels();
    sendOutputAction("prepare", {{"output", current_->outputID()},
                                 {"session", playback_.playbackSession()},
                                 {"query", counter(airplayQuery_)},
                                 {"replace", true},
                                 {"enabled", bufferModeOn()},
                                 {"equalizer", equalizerSettings()}});
}

void Outputs::replacementApplied() {
    // Must go out before refreshAirPlayEqualizer runs below, which raises the number: the commit
    // has to name the presentation that was just applied.
    sendOutputAction("commit", {{"output", current_->outputID()}, {"query", counter(airplayQuery_)}});
    airplayEQPending_ = false;
    airplayEQError_ = false;
    refreshEqualizerLabels();
    notices_.showStatus("Speaker EQ updated");
    // The flag is cleared before the call, so a request that the call itself defers isn't lost.
    if (std::exchange(airplayEQAgain_, false)) {
        refreshAirPlayEqualizer();
    }
}

void Outputs::replacementFailed(const QString& text) {
    sendOutputAction("discard", {{"output", current_->outputID()}, {"query", counter(airplayQuery_)}});
    airplayEQPending_ = false;
    // Stays set, and the equalizer shows the failure, until the next preparation starts or the
    // output ends.
    airplayEQError_ = true;
    refreshEqualizerLabels();
    notices_.showStatus(text);
}

// Reads the kind from current_, so an output must be current. "commit" on an AirPlay output
// becomes "airplay-commit".
void Outputs::sendOutputAction(const QString& name, QJsonObject keys) const {
    TovrelSendAction(current_->kind() + "-" + name, std::move(keys));
}

void Outputs::refreshEqualizerLabels() {
    using State = Equalizer::RemoteState;
    State state = State::None;
    if (current_ && current_->remoteRouteActive()) {
        // A failure outranks a pending preparation, which outranks "applied". Without an active
        // remote route the state stays None.
        state = airplayEQError_ ? State::Failed : airplayEQPending_ ? State::Preparing : State::Applied;
    }
    equalizer_.setRemoteState(state);
}

void Outputs::layoutAirPlay() {
    Stage& stage = window_.stage;
    stage.airplayPlaceholder.setGeometry(stage.video.geometry());
    // The placeholder takes the place of the picture, so audio files don't get one.
    stage.airplayPlaceholder.setVisible(playback_.usingAirPlay() && !playback_.audioOnly());
    if (stage.airplayPlaceholder.isVisible()) {
        // The order matters: raised last, the controls stay above the placeholder and can still be
        // used.
        stage.airplayPlaceholder.raise();
        stage.controls.raise();
    }
    stage.video.setVisible(!playback_.usingAirPlay());
    refreshEqualizerLabels();
}

void Outputs::showSynchronizingStatus() {
    // Runs on each tick of playback, so it holds the status only while an output in use is waiting
    // for its buffer.
    if (!current_ || !playback_.usingAirPlay() || !current_->waitingForBuffer()) {
        return;
    }
    if (current_->replacementSeeking()) {
        notices_.holdStatus("Applying speaker EQ…");
    } else {
        notices_.holdStatus(current_->kind() == "upnp" ? "Synchronizing speaker…" : "Preparing external playback…");
    }
}

}  // namespace tovrel::native
