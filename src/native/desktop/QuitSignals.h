#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace tovrel::native {

/// Turns the signals by which a session or a terminal ends a program (SIGTERM, SIGINT, SIGHUP) into `requested` on the
/// thread that made this object, so that they end the app through its own quit path. Make one, on the main thread,
/// before the player starts: a library that finds these signals unhandled takes them for itself and ignores them.
///
/// The handlers stay when this object goes: a signal that comes later is dropped, since the app is then already
/// closing.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    QuitSignals();
    ~QuitSignals() override;

signals:
    void requested();

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tovrel::native
