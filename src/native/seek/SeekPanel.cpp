/*
 * Fills the seek panel with preview cards and turns card clicks, buffered jumps and scene searches
 * into seeks of the playback. Events from the back end come in through the receive methods and are
 * dropped unless the playback owns them. The cards stand in the order of the announced times, and
 * later events name them by that index. Scene searches carry a number, and an answer counts while
 * its number is still the current one.
 */
#include "native/seek/SeekPanel.h"

#include "native/Action.h"
#include "native/player/Playback.h"
#include "native/player/TimeText.h"
#include "native/seek/SeekPanelLayout.h"
#include "native/seek/TovrelSeekCard.h"
#include "native/widgets/Background.h"
#include "native/window/InputRouter.h"
#include "native/window/Notices.h"
#include "native/window/OverlayChrome.h"
#include "native/window/Stage.h"
#include "native/window/Statistics.h"

namespace tovrel::native {

// The hint is a member and also a child of the stage's panel, so this object must go before the
// stage does: a widget deletes its children.
SeekPanel::SeekPanel(Stage& stage, OverlayChrome& chrome, Playback& playback, Notices& notices, Statistics& statistics,
                     InputRouter& input)
    : stage_(stage),
      chrome_(chrome),
      playback_(playback),
      notices_(notices),
      statistics_(statistics),
      hint_("Buffered points · ⌘⌥ ← →     Scenes · ⌥⇧ ← →", theme::font(11), theme::dimText(), &stage.seekPanel) {
    hint_.setAlignment(Qt::AlignCenter);
    connect(&input, &InputRouter::bufferedSeekRequested, this, &SeekPanel::seekBuffered);
    connect(&input, &InputRouter::sceneSearchRequested, this, &SeekPanel::searchScene);
    connect(&stage, &Stage::laidOut, this, &SeekPanel::layoutSeekPanel);
    connect(&statistics, &Statistics::toggled, this, &SeekPanel::layoutSeekPanel);

    connect(&playback, &Playback::preparing, this, &SeekPanel::resetSeekPanel);
    connect(&playback, &Playback::starting, this, [this] {
        resetSeekPanel();
        sceneQuery_ = 0;
        sceneStatus_.clear();
        layoutSeekPanel();
    });
    connect(&playback, &Playback::stopped, this, [this] {
        resetSeekPanel();
        overtakeSceneSearch();
    });
    connect(&playback, &Playback::aboutToSeek, this, &SeekPanel::overtakeSceneSearch);
    connect(&playback, &Playback::handedOver, this, &SeekPanel::overtakeSceneSearch);
    layoutSeekPanel();
}

void SeekPanel::receiveSeekPoints(const Event& event) {
    if (playback_.audioOnly() || !playback_.owns(event)) {
        return;
    }
    resetSeekPanel();
    playback_.setMeasuredDuration(event.number("duration"));
    playback_.setTimeline(timelineOf(event.list("runs")));
    const QJsonArray times = event.list("times");
    for (qsizetype index = 0; index < std::min(times.size(), kMostSeekCards); ++index) {
        auto* card = new TovrelSeekCard(times[index].toDouble(), &stage_.seekPanel);
        // The card is both the sender and the captured pointer, so the connection ends with the
        // card and the pointer cannot outlive it.
        connect(card, &TovrelSeekCard::clicked, this, [this, card] { seekCard(*card); });
        card->show();
        seekCards_.append(card);
    }
    chrome_.setSeekPanelFilled(!seekCards_.isEmpty());
    layoutSeekPanel();
}

void SeekPanel::receiveSeekPoint(const Event& event) {
    const qint64 index = event.integer("index");
    if (!playback_.owns(event) || index < 0 || index >= seekCards_.size()) {
        return;
    }
    seekCards_[index]->setReady(event.flag("ready"));
    const QString image = event.text("image");
    if (image.isEmpty()) {
        return;
    }
    // Decoding ends later, when the cards may belong to another playback or be gone. The session
    // and the index are therefore checked again, and the card is looked up anew instead of being
    // captured.
    decodeImage(this, image, [this, index, session = playback_.playbackSession()](const QImage& preview) {
        if (playback_.playbackSession() == session && index < seekCards_.size()) {
            seekCards_[index]->setPreview(preview);
        }
    });
}

bool SeekPanel::currentSearch(const Event& event) const {
    return playback_.owns(event) && static_cast<quint64>(event.integer("query")) == sceneQuery_;
}

void SeekPanel::receiveSceneStatus(const Event& event) {
    if (currentSearch(event)) {
        sceneStatus_ = event.text("text");
        notices_.showStatus(sceneStatus_);
        chrome_.showVideoControls();
    }
}

void SeekPanel::receiveSceneSeek(const Event& event) {
    if (currentSearch(event)) {
        playback_.seekTo(event.number("time"));
        notices_.showStatus("Jumped to detected scene change");
    }
}

void SeekPanel::layoutSeekPanel() {
    const SeekPanelLayout layout =
        seekPanelLayout(stage_.size(), ControlBar::kHeight, seekCards_.size(), statistics_.takesRoom());
    stage_.seekPanel.setGeometry(layout.panel);
    hint_.setGeometry(layout.hint);
    // The layout places at most twelve cards and receiveSeekPoints makes no more, so each card
    // gets a frame and the index stays within both lists.
    for (qsizetype index = 0; index < layout.cards.size(); ++index) {
        seekCards_[index]->setGeometry(layout.cards[index]);
    }
}

void SeekPanel::resetSeekPanel() {
    for (TovrelSeekCard* card : std::as_const(seekCards_)) {
        // Hidden at once, since deleteLater leaves the card until the event loop runs; that delay
        // also lets a card finish its own clicked signal.
        card->hide();
        card->deleteLater();
    }
    seekCards_.clear();
    chrome_.setSeekPanelFilled(false);
    playback_.dropPendingSeek();
}

void SeekPanel::seekCard(const TovrelSeekCard& card) {
    playback_.seekTo(card.moment());
    // Keys go to the video again after a click gave the card the focus.
    stage_.video.setFocus();
    chrome_.showVideoControls();
}

void SeekPanel::seekBuffered(int direction) {
    chrome_.allowSeekPanel();
    QList<SeekMark> marks;
    // Marks and cards share their order, so the index found among the marks is the card's.
    for (const TovrelSeekCard* card : std::as_const(seekCards_)) {
        marks.append({card->moment(), card->ready()});
    }
    if (const auto found = bufferedMark(marks, playback_.shownPosition(), direction)) {
        seekCard(*seekCards_[*found]);
    } else {
        notices_.showStatus("No buffered point in that direction");
        chrome_.showVideoControls();
    }
}

void SeekPanel::searchScene(int direction) {
    // Counted up before sending, so answers to the search before no longer match in currentSearch.
    ++sceneQuery_;
    TovrelSendAction("scene", {{"session", playback_.playbackSession()},
                               {"query", static_cast<qint64>(sceneQuery_)},
                               {"position", playback_.shownPosition()},
                               {"direction", direction}});
}

void SeekPanel::overtakeSceneSearch() {
    // If the last search sent was 4, the number becomes 5, which no request carries, and the next
    // search is 6.
    ++sceneQuery_;
    sceneStatus_.clear();
}

}  // namespace tovrel::native
