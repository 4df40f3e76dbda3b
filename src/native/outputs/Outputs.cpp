#include "native/outputs/Outputs.h"

#include <QJsonArray>
#include <QTimer>

#include "native/Action.h"
#include "native/equalizer/Equalizer.h"
#include "native/player/BufferModes.h"
#include "native/player/Playback.h"
#include "native/player/Recording.h"
#include "native/window/MainMenu.h"
#include "native/window/MainWindow.h"
#include "native/window/Notices.h"
#include "native/window/OverlayChrome.h"

namespace tovrel::native {

namespace {

constexpr auto kOpenFirst = "Open a media file before choosing an output";

}  // namespace

Outputs::Outputs(MainWindow& window, MainMenu& menu, OverlayChrome& chrome, Playback& playback, Notices& notices,
                 BufferModes& bufferModes, Equalizer& equalizer, Recording& recording)
    : window_(window),
      chrome_(chrome),
      playback_(playback),
      notices_(notices),
      bufferModes_(bufferModes),
      equalizer_(equalizer),
      recording_(recording) {
    connect(&window.stage.controls.outputButton, &QPushButton::clicked, this, &Outputs::outputs);
    connect(&menu.airplay, &QAction::triggered, this, &Outputs::airplay);
    connect(&menu.networkSpeakers, &QAction::triggered, this, &Outputs::networkSpeakers);
    // A new file, a stop or a torrent's start-up ends the output where it stands.
    connect(&playback, &Playback::ending, this, [this] {
        if (output_) {
            output_->stopReturningToLocal(false);
        }
    });
}

Outputs::~Outputs() {
    if (output_) {
        output_->onStop = nullptr;
        playback_.setRemoteOutput(nullptr);
    }
}

void Outputs::outputs() {
    QWidget& button = window_.stage.controls.outputButton;
    if (output_) {
        output_->showFrom(button);
        return;
    }
    menu_ = std::make_unique<QMenu>(&window_);
    menu_->addAction("AirPlay…", this, &Outputs::airplay);
    menu_->addAction("Network Speakers…", this, &Outputs::networkSpeakers);
    emit outputMenuShown(*menu_);
    menu_->popup(button.mapToGlobal(QPoint(0, 28 - menu_->sizeHint().height() - button.height())));
}

void Outputs::airplay() {
    if (output_) {
        output_->showFrom(window_.stage.controls.outputButton);
        return;
    }
    if (!playback_.loaded() || playback_.playbackSession().isEmpty()) {
        notices_.showStatus(kOpenFirst);
        return;
    }
    beginRemoteOutput(std::make_unique<AirPlayOutput>(nowPlaying_));
}

void Outputs::networkSpeakers() {
    if (!playback_.loaded() || !playback_.audioOnly()) {
        notices_.showStatus("Open an audio file to play on a network speaker");
    }
}

void Outputs::beginRemoteOutput(std::unique_ptr<AirPlayOutput> output) {
    chrome_.showVideoControls();
    if (output_) {
        output_->showFrom(window_.stage.controls.outputButton);
        return;
    }
    if (!playback_.loaded() || playback_.playbackSession().isEmpty()) {
        notices_.showStatus(kOpenFirst);
        return;
    }
    const std::uint64_t query = ++airplayQuery_;
    const QString session = playback_.playbackSession();
    output_ = std::move(output);
    AirPlayOutput* current = output_.get();
    current->setTestLocalReceiver(testReceiver_);
    current->setMediaTitle(playback_.videoName());
    current->setAudioOnly(playback_.audioOnly());
    current->onConnect = [this, current, session] { connected(current, session); };
    current->onStop = [this, current, session, query](bool returning, double position, bool paused,
                                                      const QString& error) {
        stopped(current, session, query, returning, position, paused, error);
    };
    playback_.setRemoteOutput(current);
    current->showFrom(window_.stage.controls.outputButton);

    QJsonObject equalizer = equalizer_.equalizerSettings();
    if (equalizer.isEmpty()) {
        equalizer = {{"enabled", false}, {"points", QJsonArray()}};
    }
    TovrelSendAction("airplay-prepare", {{"output", ""},
                                         {"session", session},
                                         {"query", static_cast<qint64>(query)},
                                         {"enabled", bufferModes_.bufferMode() != BufferModes::BufferModeNormal},
                                         {"item", ""},
                                         {"equalizer", equalizer}});
}

bool Outputs::owns(const Event& event) const {
    return output_ && event.text("session") == playback_.playbackSession() &&
           static_cast<std::uint64_t>(event.integer("query")) == airplayQuery_;
}

void Outputs::receiveProgress(const Event& event) {
    if (owns(event)) {
        output_->preparationProgress(event.text("text"));
    }
}

void Outputs::receiveReady(const Event& event) {
    if (!owns(event) || (event.flag("replace") && playback_.usingAirPlay())) {
        return;  // an equalizer replacement, which this output does not take yet
    }
    output_->setDefaultSubtitle(event.has("default_subtitle") ? static_cast<int>(event.integer("default_subtitle"))
                                                              : -1);
    output_->setPresentationDuration(event.number("duration"));
    output_->setProgressive(event.flag("progressive"));
    output_->setAudioOnly(event.flag("audio"));
    output_->prepareURL(event.text("url"));
}

void Outputs::receiveError(const Event& event) {
    if (owns(event)) {
        output_->fail(event.text("text"));
    }
}

void Outputs::connected(AirPlayOutput* output, const QString& session) {
    if (output != output_.get() || playback_.playbackSession() != session) {
        return;
    }
    const Playback::Handover from = playback_.handOver();
    output->setBufferSeconds(bufferModes_.bufferMode() != BufferModes::BufferModeNormal ? 120 : 30);
    output->startAt(from.position, from.paused);
    layoutAirPlay();
    notices_.showStatus("Connecting to AirPlay");
}

void Outputs::stopped(AirPlayOutput* output, const QString& session, std::uint64_t firstQuery, bool returning,
                      double position, bool paused, const QString& error) {
    const bool current = output == output_.get();
    TovrelSendAction(
        "airplay-stop",
        {{"output", ""}, {"session", session}, {"query", static_cast<qint64>(current ? airplayQuery_ : firstQuery)}});
    if (!current) {
        return;
    }
    // A clip that is being recorded ends where the output stood, before the local player's stale position counts.
    if (recording_.recording() && playback_.usingAirPlay()) {
        recording_.stopRecording();
    }
    playback_.setRemoteOutput(nullptr);
    // The output is inside one of its own calls: it goes once that has returned.
    QTimer::singleShot(0, this, [retired = std::shared_ptr<AirPlayOutput>(std::move(output_))] {});
    layoutAirPlay();
    if (returning && playback_.playbackSession() == session) {
        playback_.resumeLocally({position, paused});
        notices_.showStatus("Playing on this Mac");
    }
    if (!error.isEmpty()) {
        notices_.error(error);
    }
}

void Outputs::layoutAirPlay() {
    Stage& stage = window_.stage;
    stage.airplayPlaceholder.setGeometry(stage.video.geometry());
    stage.airplayPlaceholder.setVisible(playback_.usingAirPlay() && !playback_.audioOnly());
    if (stage.airplayPlaceholder.isVisible()) {
        stage.airplayPlaceholder.raise();
        stage.controls.raise();
    }
    stage.video.setVisible(!playback_.usingAirPlay());
}

}  // namespace tovrel::native
