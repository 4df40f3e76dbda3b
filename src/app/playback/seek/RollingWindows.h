#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "app/playback/seek/SpanPreparer.h"
#include "base/Condition.h"

namespace tovrel::app {

/// The span to prepare for a jump of a minute ahead (+1) or back (-1); none when the jump would leave the file.
std::optional<Span> minuteWindow(SeekSession::State state, int direction);
/// Whether the window still has a few seconds to play after that jump.
bool coversMinute(Span window, SeekSession::State state, int direction);

/// Keeps a window prepared one minute ahead of the position, and another one minute behind it.
class RollingWindows {
public:
    RollingWindows(const SeekSession& session, const SpanPreparer& preparer) : session_(session), preparer_(preparer) {}

    /// Returns when the session ends.
    void Run();

    // From any thread:
    /// The position has changed.
    void Wake();
    /// Gives up the window being prepared, which a jump has made useless.
    void Abandon();

private:
    struct Retained {
        Span window;
        PreparedSeek prepared;
    };

    void Refresh(int direction);
    Result<PreparedSeek> Prepare(Span window);
    void AwaitWake();

    const SeekSession& session_;
    const SpanPreparer& preparer_;
    /// By direction. Only `Run` touches it.
    std::map<int, Retained> retained_;

    std::mutex mutex_;
    Condition woken_;
    bool wakePending_ = false;
    Canceler rollingCancel_;
};

}  // namespace tovrel::app
