#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Descriptor.h"

namespace tovrel::inline base {

/// What to start. No shell is involved, and the child gets no descriptors but its standard three and `inherited`.
struct Command {
    static constexpr int kNullDevice = -1;

    /// The program, then its arguments. A program without a slash is looked up in the search path.
    std::vector<std::string> arguments;
    /// Added to this process's environment.
    std::map<std::string, std::string> environment;
    /// The working folder; empty for this process's.
    std::string folder;
    /// The descriptors, still owned by the caller, that become the child's standard streams.
    int input = kNullDevice;
    int output = kNullDevice;
    int errors = kNullDevice;
    /// Descriptors, still owned by the caller, that the child gets as 3, 4 and so on.
    std::vector<int> inherited;
    /// A child in a session of its own may outlive this process. Any other ends with it, however it ends.
    bool newSession = false;
};

/// The detail of the error of a child that failed, whose text is "exit status 1" or "signal: Killed".
struct ExitFailure {
    /// -1 when a signal ended the child.
    int status;
};

/// A child process. The destructor kills and reaps one that still runs. Use it from one thread at a time.
class Process {
public:
    static Result<Process> Start(const Command& command);

    Process(Process&& other) noexcept;
    Process& operator=(Process&&) = delete;
    ~Process();

    pid_t id() const { return id_; }

    bool Running() const;
    /// Does nothing once the child has been waited for.
    void Signal(int signal) const;
    /// Signals the child's process group, which it leads when started in a new session, so that what it started
    /// itself ends with it. Does nothing once the child has been waited for.
    void SignalGroup(int signal) const;
    /// Succeeds when the child exits with status 0. When the context ends first, kills the child and fails with the
    /// context's error. Later calls give the same result.
    Result<void> Wait(const Context& context = {});
    /// Lets the child outlive this object.
    void Abandon();

private:
    explicit Process(pid_t id) : id_(id) {}

    pid_t id_;
    std::optional<Result<void>> outcome_;
};

/// Takes a child's output as it arrives. An error ends the run.
using OutputSink = std::function<Result<void>(std::string_view bytes)>;

/// Runs a command to its end, like `Process::Wait`, and hands its standard output and standard error to the sinks.
Result<void> RunCommand(const Context& context, Command command, const OutputSink& output, const OutputSink& errors);

}  // namespace tovrel::inline base
