#pragma once

#include <functional>
#include <string>
#include <string_view>

// All that the back end and the interface know of each other: JSON actions go one way, JSON events the other.
namespace tovrel::native {

/// Names the receiver of every action. Call it before `Run`.
void SetHandler(std::function<void(std::string_view action)> handler);
/// Hands an action to the handler, on the calling thread. Dropped when there is no handler.
void GoAction(std::string_view action);

/// Queues an event for the main thread, and never waits for it. Any thread may call it, also before `Run`; events of
/// one thread keep their order. A text that is not a JSON object is dropped.
void Emit(std::string_view event);

/// What the app was started with. Empty texts stand for what was not given.
struct RunOptions {
    /// The launch target.
    std::string initial;
    /// The options of the self-tests: the target of the playback test, the report and the final window image.
    std::string smoke;
    std::string report;
    std::string snapshot;
};

/// Runs the interface on the main thread until the user quits, or until a self-test ends the run.
void Run(const RunOptions& options);

}  // namespace tovrel::native
