#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"
#include "base/TaskGroup.h"
#include "update/Build.h"
#include "update/Client.h"
#include "update/Installer.h"

namespace tovrel::update {

enum class Phase { Idle, Checking, Available, Current, Downloading, Ready, Installing, Restart, Cancelled, Error };

/// The `update` event.
struct State {
    Phase phase = Phase::Idle;
    std::string text;
    /// The feed's version, once it is known.
    std::string version;
    double progress = 0;
};

json::Value ToJson(const State& state);

/// Leads the user through checking, downloading and installing, one step at a time. Thread-safe.
class Controller {
public:
    /// Called under the controller's lock, so it must not wait for whoever sends the actions.
    using Emit = std::function<void(const json::Value& event)>;

    /// `seenFile` remembers when the newest release information accepted was issued, so that an older one replayed
    /// by the feed is refused; empty to remember nothing.
    Controller(Emit emit, std::unique_ptr<Installer> installer, const Build& build, std::string seenFile = {});
    ~Controller();

    /// Takes "update-check", "update-download", "update-install" and "update-cancel", and returns at once. An action
    /// that does not fit the phase is ignored.
    void Action(std::string_view name);
    /// Removes what earlier updates left behind, as a check does too. See `Installer::RemoveLeftovers`.
    void RemoveLeftovers(bool reportShown);
    /// Ends the running step. With `commit` a prepared install goes ahead; otherwise nothing of the update is left.
    Result<void> Close(bool commit);

private:
    using Lock = std::unique_lock<std::mutex>;
    /// A step yields the state that it has reached.
    using Step = Result<State> (Controller::*)(const Context& context);

    void StartLocked(const Lock& lock, State state, Step step);
    void CancelLocked(const Lock& lock);
    void Finish(Result<State> outcome);
    void stateLocked(const Lock& lock, State state);

    Result<State> Check(const Context& context);
    Result<void> AcceptIssued(const Manifest& manifest) const;
    Result<State> Download(const Context& context);
    Result<State> Install(const Context& context);

    const Emit emit_;
    const std::unique_ptr<Installer> installer_;
    const std::string version_;
    const std::uint64_t current_;
    Client client_;
    const std::string seenFile_;

    std::mutex mutex_;
    Phase phase_ = Phase::Idle;
    bool closed_ = false;
    /// Set while a step runs.
    std::optional<CancelScope> run_;
    std::string manifest_;
    Artifact artifact_;
    std::string work_;
    std::unique_ptr<Handoff> handoff_;

    TaskGroup tasks_;
};

}  // namespace tovrel::update
