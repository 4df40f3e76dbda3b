#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "app/CommandLine.h"
#include "app/Events.h"
#include "update/Controller.h"

namespace tovrel::app {

/// This process's part in self-updates: as the version that installs one, as the new version that has to report a
/// healthy start, or as the restored one that has to say so.
class Updates {
public:
    /// `seenFile` remembers the newest release information accepted.
    Updates(const EventSink& emit, const CommandLine& commandLine, std::string seenFile);

    /// Sees every action before the application does, and returns whether it took it.
    bool Intercept(std::string_view text);
    /// Lets a prepared install go ahead if the interface quit for it, and otherwise drops it.
    void Close();

private:
    const Events events_;
    const update::Build build_ = update::ThisBuild();
    const std::string executable_;
    const std::string healthWorkspace_;
    const bool rolledBack_;
    std::atomic<bool> quitToInstall_ = false;
    update::Controller controller_;
};

}  // namespace tovrel::app
