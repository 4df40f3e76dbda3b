/*
 * Runs an update as a chain of background steps, at most one at a time. An action starts a step as
 * a task, and `Finish` takes its result, cleans up after a failure and emits the next state. The
 * phase, the running step, the workspace and the handoff are shared under one mutex, which steps
 * hold only briefly, never across a transfer or the helper's work. Once a handoff exists, actions
 * are ignored and `Close` decides its fate.
 */
#include "update/Controller.h"

#include <fmt/core.h>

#include "base/AtomicFile.h"
#include "base/Encoding.h"
#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Path.h"
#include "update/Workspace.h"

namespace tovrel::update {

namespace {

/// In the order of `Phase`.
constexpr std::string_view kPhaseNames[] = {"",      "checking",   "available", "current",   "downloading",
                                            "ready", "installing", "restart",   "cancelled", "error"};

State Cancelled() {
    return {Phase::Cancelled, "Update cancelled."};
}

// The size is a divisor, and manifest validation refuses a size of 0. With 5 of 20 MiB written,
// progress is 0.25.
State Downloading(double written, double size) {
    return {.phase = Phase::Downloading,
            .text = fmt::format("Downloading… {:.1f} of {:.1f} MiB", written / kMiB, size / kMiB),
            .progress = written / size};
}

}  // namespace

json::Value ToJson(const State& state) {
    json::Object event{{"type", "update"}, {"phase", kPhaseNames[static_cast<int>(state.phase)]}, {"text", state.text}};
    if (!state.version.empty()) {
        event.Set("version", state.version);
    }
    if (state.progress != 0) {
        event.Set("progress", state.progress);
    }
    return event;
}

// A build number that does not parse counts as 0, below that of any valid artifact. A missing
// origin or a key that is not hex becomes empty, which keeps the client from contacting anyone.
Controller::Controller(Emit emit, std::unique_ptr<Installer> installer, const Build& build, std::string seenFile)
    : emit_(std::move(emit)),
      installer_(std::move(installer)),
      version_(build.version),
      current_(ParseNumber<std::uint64_t>(build.number).value_or(0)),
      client_(build.origin.empty() ? "" : build.origin + "/updates/stable.qup",
              DecodeHex(build.publicKey).value_or("")),
      seenFile_(std::move(seenFile)) {}

// Tasks use this object, so they must have ended before its members go. After an explicit `Close`
// nothing is left to give up here.
Controller::~Controller() {
    std::ignore = Close(false);
}

void Controller::Action(std::string_view name) {
    const Lock lock(mutex_);
    if (closed_ || handoff_) {
        return;
    }
    // Handled before the test for a running step, since this is the one action that such a step
    // allows.
    if (name == "update-cancel") {
        CancelLocked(lock);
    } else if (run_) {
        // Needs an empty `work_`: a finished download has to be cancelled before another check.
        return;
    } else if (name == "update-check" && work_.empty()) {
        artifact_ = {};
        StartLocked(lock, {Phase::Checking, "Checking for updates…"}, &Controller::Check);
    } else if (name == "update-download" && phase_ == Phase::Available) {
        StartLocked(lock, {Phase::Downloading, "Downloading and verifying…"}, &Controller::Download);
    } else if (name == "update-install" && phase_ == Phase::Ready) {
        StartLocked(lock, {.phase = Phase::Installing, .text = "Validating the app before restarting…", .progress = 1},
                    &Controller::Install);
    }
}

Result<void> Controller::Close(bool commit) {
    Lock lock(mutex_);
    // Set before the lock is released, so that no action can start a step behind the cancellation
    // below.
    closed_ = true;
    lock.unlock();
    // Waiting with the lock held would deadlock, as `Finish` needs it to end a step.
    tasks_.Cancel();
    tasks_.Wait();

    lock.lock();
    const auto handoff = std::move(handoff_);
    const std::string work = std::exchange(work_, {});
    lock.unlock();
    // The workspace stays, because from now on it is the helper's.
    if (handoff && commit) {
        return handoff->Commit();
    }
    if (handoff) {
        handoff->Cancel();
    }
    return work.empty() ? Result<void>() : RemoveAll(work);
}

void Controller::StartLocked(const Lock& lock, State state, Step step) {
    stateLocked(lock, std::move(state));
    // `run_` is filled while the lock is held, before the task can reach `Finish`. Its context
    // descends from that of the group, so both a user's cancel and `Close` reach the step.
    tasks_.Spawn([this, step, context = run_.emplace(tasks_.context()).context()] { Finish((this->*step)(context)); });
}

void Controller::CancelLocked(const Lock& lock) {
    if (run_) {
        // Only a request: `Finish` removes the workspace and emits the cancelled state once the
        // step has returned.
        run_->Cancel();
        return;
    }
    if (!work_.empty()) {
        // `work_` is emptied at once and deleted in a task, so the action returns quickly and a
        // new check is accepted.
        tasks_.Spawn([work = std::exchange(work_, {})] { std::ignore = RemoveAll(work); });
    }
    stateLocked(lock, Cancelled());
}

void Controller::Finish(Result<State> outcome) {
    Lock lock(mutex_);
    // A cancel that came just as the step succeeded still wins, unless the handoff was already
    // stored.
    if (outcome && !handoff_ && run_->context().Done()) {
        outcome = Fail(run_->context().Err());
    }
    if (!outcome && !work_.empty()) {
        const std::string work = std::exchange(work_, {});
        // Deletion may be slow, so it runs unlocked. `run_` is still set, which keeps another step
        // from starting meanwhile.
        lock.unlock();
        std::ignore = RemoveAll(work);
        lock.lock();
    }
    // The step ends before its result is told, so that an action sent in answer to it is accepted.
    run_.reset();
    if (outcome) {
        stateLocked(lock, *outcome);
    } else if (outcome.error().Is(ErrorKind::Canceled)) {
        stateLocked(lock, Cancelled());
    } else {
        stateLocked(lock, {Phase::Error, outcome.error().text()});
    }
}

// The unnamed parameter makes callers show that they hold the mutex. The phase is kept even after
// closing, when nothing is emitted any more.
void Controller::stateLocked(const Lock&, State state) {
    phase_ = state.phase;
    state.version = artifact_.version;
    if (!closed_) {
        emit_(state);
    }
}

void Controller::RemoveLeftovers(bool reportShown) {
    const Lock lock(mutex_);
    // A workspace of our own is in use, or about to be the helper's.
    if (work_.empty() && !handoff_ && !run_) {
        installer_->RemoveLeftovers(reportShown);
    }
}

Result<State> Controller::Check(const Context& context) {
    installer_->RemoveLeftovers(false);
    TRY_ASSIGN(const platform::Version system, installer_->SystemVersion());
    TRY_ASSIGN(const Release release, client_.Check(context));
    TRY(AcceptIssued(release.manifest));
    TRY_ASSIGN(const Selection selection,
               release.manifest.Select(platform::OperatingSystem(), platform::Architecture(), current_, system));

    const Lock lock(mutex_);
    // Checked under the lock that a cancel also takes, so a cancelled check does not replace the
    // stored release.
    TRY(context.Check());
    manifest_ = release.envelope;
    artifact_ = selection.artifact;
    if (!selection.newer) {
        return State{Phase::Current, fmt::format("Tovrel {} is up to date.", version_)};
    }
    return State{Phase::Available, fmt::format("Tovrel {} is available. You have {}.", artifact_.version, version_)};
}

// Refuses only what is strictly older. With 1000 remembered, 999 fails, 1000 passes without a
// write, and 1001 passes and is stored. A missing or unreadable record counts as none.
Result<void> Controller::AcceptIssued(const Manifest& manifest) const {
    if (seenFile_.empty()) {
        return {};
    }
    constexpr std::size_t kMaxSeenSize = 32;
    const std::int64_t issued =
        std::chrono::duration_cast<std::chrono::seconds>(manifest.issued.time_since_epoch()).count();
    const auto seen = ParseNumber<std::int64_t>(ReadFile(seenFile_, kMaxSeenSize).value_or(""));
    if (seen && issued < *seen) {
        return Fail("update information is older than what was already accepted");
    }
    if (!seen || issued > *seen) {
        // Not remembering costs only the protection against a replay, which is no reason to refuse this release.
        std::ignore = WriteFileAtomically(seenFile_, std::to_string(issued));
    }
    return {};
}

Result<State> Controller::Download(const Context& context) {
    TRY_ASSIGN(const std::string work, installer_->Workspace());
    Lock lock(mutex_);
    // Stored before anything is written into it, so that `Finish` can remove the folder if a later
    // line fails.
    work_ = work;
    const std::string manifest = manifest_;
    const Artifact artifact = artifact_;
    lock.unlock();

    // The temporary lock lasts for one report, so actions such as a cancel get through between
    // reports.
    const auto report = [&](std::uint64_t written) { stateLocked(Lock(mutex_), Downloading(written, artifact.size)); };
    TRY(WriteFileAtomically(path::Join(work, kManifestFile), manifest));
    TRY(client_.Download(context, path::Join(work, kArchiveFile), report, artifact));
    return State{
        .phase = Phase::Ready, .text = "Download verified. Install and restart when you’re ready.", .progress = 1};
}

Result<State> Controller::Install(const Context& context) {
    Lock lock(mutex_);
    const std::string work = work_;
    lock.unlock();
    TRY_ASSIGN(auto handoff, installer_->Prepare(context, work));

    lock.lock();
    // A cancel is either seen here or arrives after `handoff_` is set, when `Action` ignores it.
    // The lock is dropped first because cancelling a handoff waits for the helper.
    if (context.Done()) {
        lock.unlock();
        handoff->Cancel();
        return Fail(context.Err());
    }
    handoff_ = std::move(handoff);
    return State{.phase = Phase::Restart, .text = "Restarting Tovrel…", .progress = 1};
}

}  // namespace tovrel::update
