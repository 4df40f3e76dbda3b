#pragma once

#include <QList>
#include <QObject>

#include "native/Event.h"
#include "native/widgets/Label.h"

namespace tovrel::native {

class InputRouter;
class Notices;
class OverlayChrome;
class Playback;
class Stage;
class Statistics;
class TovrelSeekCard;

/// The twelve preview cards above the control bar, the jumps to buffered points and the scene search.
///
/// The back end names the points of each playback and prepares them one by one; a card is ready once its span is
/// buffered and its picture made. Answers about an earlier playback or an overtaken search change nothing. Main thread
/// only; pictures are decoded in the background.
class SeekPanel : public QObject {
    Q_OBJECT

public:
    SeekPanel(Stage& stage, OverlayChrome& chrome, Playback& playback, Notices& notices, Statistics& statistics,
              InputRouter& input);

    void receiveSeekPoints(const Event& event);
    void receiveSeekPoint(const Event& event);
    void receiveSceneStatus(const Event& event);
    void receiveSceneSeek(const Event& event);

    void layoutSeekPanel();
    void seekCard(const TovrelSeekCard& card);
    /// Jumps to the nearest ready card in the direction, -1 or 1.
    void seekBuffered(int direction);
    /// Asks the back end for the scene change before or after the shown position.
    void searchScene(int direction);

    const QList<TovrelSeekCard*>& seekCards() const { return seekCards_; }
    quint64 sceneQuery() const { return sceneQuery_; }

private:
    void resetSeekPanel();
    /// Answers of the scene search in flight are dropped from now on.
    void overtakeSceneSearch();
    bool currentSearch(const Event& event) const;

    Stage& stage_;
    OverlayChrome& chrome_;
    Playback& playback_;
    Notices& notices_;
    Statistics& statistics_;

    Label hint_;
    QList<TovrelSeekCard*> seekCards_;
    quint64 sceneQuery_ = 0;
    QString sceneStatus_;
};

}  // namespace tovrel::native
