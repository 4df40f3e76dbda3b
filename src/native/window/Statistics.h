#pragma once

#include <QObject>

#include "native/Event.h"

class QAction;

namespace tovrel::native {

class Label;
class OverlayChrome;
class Playback;

/// The line above the control bar that tells how much of an online video is buffered and how fast it arrives.
class Statistics : public QObject {
    Q_OBJECT

public:
    Statistics(Label& bufferLabel, QAction& menuItem, Playback& playback, OverlayChrome& chrome);

    void receivePreferences(const Event& event);
    void receiveTransfer(const Event& event);

    bool showStatistics() const { return showStatistics_; }
    /// The line is wanted and the file is online, so other overlays must leave room for it.
    bool takesRoom() const;

signals:
    /// `showStatistics` has changed.
    void toggled();

private:
    void toggleStatistics();
    void setShowStatistics(bool show);
    void updateStatistics();

    Label& bufferLabel_;
    QAction& menuItem_;
    Playback& playback_;
    OverlayChrome& chrome_;
    bool showStatistics_ = false;
    QString transferSummary_;
};

}  // namespace tovrel::native
