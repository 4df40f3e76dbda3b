#pragma once

#include <string>
#include <vector>

#include "base/OpenFile.h"
#include "base/Process.h"
#include "base/TaskGroup.h"
#include "support/app/EventLog.h"

namespace tovrel::inline support {

/// `tovrel-bridge` as a child process, in a session of its own, with its events collected.
class BridgeClient : public EventLog {
public:
    explicit BridgeClient(const std::string& dataFolder);
    /// Started through `wrapper`, a command that ends by running the arguments that follow it.
    BridgeClient(const std::string& dataFolder, std::vector<std::string> wrapper);

    void Send(std::string_view action, json::Object fields = {});
    /// Ends the input. Fails unless the bridge then exits with status 0 and leaves no child behind.
    Result<void> Quit();
    /// Kills the bridge and what it started with SIGKILL, as a crash or a power cut would.
    void Kill();
    bool Running() const { return process_.Running(); }

    pid_t id() const { return process_.id(); }

private:
    BridgeClient(std::vector<std::string> arguments, Pipe actions, Pipe events);
    Result<void> Collect(OpenFile& events);

    Process process_;
    OpenFile actions_;
    TaskGroup collector_;
};

}  // namespace tovrel::inline support
