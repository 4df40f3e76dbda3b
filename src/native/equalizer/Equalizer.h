#pragma once

#include <QTimer>
#include <memory>
#include <optional>

#include "native/Event.h"
#include "native/equalizer/EqualizerWindow.h"
#include "native/widgets/FilePanel.h"
#include "native/widgets/Sheets.h"

namespace tovrel::native {

class Player;

/// Stands between the equalizer's window, the back end and the player. A drag asks for curves only; the sound changes
/// when it ends. The player gets its filter whether or not the window was ever opened.
class Equalizer : public QObject {
    Q_OBJECT

public:
    /// How the equalizer stands on a remote output.
    enum class RemoteState { None, Applied, Preparing, Failed };

    explicit Equalizer(Player& player);

    void showEqualizer();
    /// Asks for the filter at the player's present sample rate.
    void requestEqualizer();
    /// Sends the edits that have not been applied yet.
    void flushEqualizer();
    void receiveEqualizer(const Event& event);
    void setRemoteState(RemoteState state);
    RemoteState remoteState() const { return remoteState_; }
    /// Saves the settings in effect to a preset file ("equalizer-save"), or takes them from one ("equalizer-load").
    void sendPreset(const QString& action, const QString& path);

    /// What is in effect; empty until the back end has said.
    const QJsonObject& equalizerSettings() const { return settings_; }
    const QJsonObject& equalizerCurve() const { return curve_; }
    /// The window holds edits that are not in effect yet.
    bool editsPending() const { return pending_; }
    double equalizerSampleRate() const;
    /// Null until it is first shown.
    EqualizerWindow* equalizerWindow() const { return window_.get(); }

signals:
    void aboutToShow();
    /// Other settings than before are now in effect.
    void settingsChanged();

private:
    void createWindow();
    void queueEqualizer(bool final);
    void previewEqualizer();
    void choosePreset(const QString& action, FilePanel::Options options);
    void applyFilter(const QString& filter);
    void send(const QString& action, double sampleRate, QJsonObject keys = {});

    Player& player_;
    std::unique_ptr<EqualizerWindow> window_;
    std::optional<Sheets> sheets_;
    RemoteState remoteState_ = RemoteState::None;

    QJsonObject settings_;
    QJsonObject curve_;
    std::optional<QString> filter_;
    qint64 query_ = 0;
    /// The window holds edits that have not been sent to be applied.
    bool pending_ = false;

    QTimer previewTimer_;
    bool previewDirty_ = false;
    double previewRate_ = 0;
};

}  // namespace tovrel::native
