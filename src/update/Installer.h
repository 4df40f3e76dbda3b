#pragma once

#include <memory>
#include <string>

#include "base/Context.h"
#include "platform/System.h"

namespace tovrel::update {

/// An install that is ready, and waits to hear whether to go ahead once the app has gone. Make one of the two calls.
class Handoff {
public:
    virtual ~Handoff() = default;

    /// Waits until the install has been given up.
    virtual void Cancel() = 0;
    /// Does not wait. From here on the workspace is no longer the app's.
    virtual Result<void> Commit() = 0;
};

/// What the controller needs of the system that the app is installed on.
class Installer {
public:
    virtual ~Installer() = default;

    /// Verifies and stages the release that lies in the workspace.
    virtual Result<std::unique_ptr<Handoff>> Prepare(const Context& context, const std::string& work) = 0;
    virtual Result<platform::Version> SystemVersion() = 0;
    /// Creates a private folder to download into.
    virtual Result<std::string> Workspace() = 0;
    /// Removes what earlier updates left behind and nobody uses; with `reportShown`, also what holds the report of a
    /// failed one.
    virtual void RemoveLeftovers(bool reportShown) = 0;
};

}  // namespace tovrel::update
