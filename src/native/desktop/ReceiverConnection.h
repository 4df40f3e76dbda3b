#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "native/desktop/PlaybackInfo.h"

namespace tovrel::native {

/// One AirPlay receiver playing what it is told by AirPlay's video protocol, over one kept HTTP connection with a
/// session id of its own. Requests go out in the order made, off the main thread; the receiver's playback is read
/// after each one and twice a second. Main thread only; the callbacks run on it.
class ReceiverConnection : public QObject {
    Q_OBJECT

public:
    enum class Failure {
        /// The receiver cannot be reached, or stopped answering.
        Unreachable,
        /// It asks for a password.
        Password,
        /// It asks to be paired first.
        Pairing,
        /// It answered with another error.
        Refused,
    };

    /// `origin` is where the receiver listens, such as "http://192.168.1.20:7000".
    explicit ReceiverConnection(const QString& origin);
    /// Cancels what is on its way; nothing more is sent.
    ~ReceiverConnection() override;

    /// Has the receiver fetch and play the URL from `startFraction` of its duration.
    void play(const QString& url, double startFraction);
    /// 0 pauses, 1 plays.
    void setRate(double rate);
    void scrub(double seconds);
    /// Ends the playback on the receiver and lets go of it. The connection is gone once that has been said, or has
    /// failed; the callbacks are not called any more.
    static void stop(std::unique_ptr<ReceiverConnection> connection);

    /// How many requests have been made so far.
    std::uint64_t requests() const { return requests_; }

    /// The receiver's playback, read after `answered` of the requests had been answered.
    std::function<void(const PlaybackInfo& info, std::uint64_t answered)> onInfo;
    /// The connection is of no further use.
    std::function<void(Failure failure)> onFailed;

private:
    struct Worker;

    void post(std::string method, std::string path, std::string body);

    std::shared_ptr<Worker> worker_;
    std::uint64_t requests_ = 0;
};

}  // namespace tovrel::native
