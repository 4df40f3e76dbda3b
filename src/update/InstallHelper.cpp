#include "update/InstallHelper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

#include <fmt/core.h>

#include "base/AtomicFile.h"
#include "base/Encoding.h"
#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Process.h"
#include "platform/Rename.h"
#include "update/Archive.h"
#include "update/Bundle.h"
#include "update/HelperLine.h"
#include "update/Workspace.h"

namespace tovrel::update {

namespace {

constexpr Duration kPollInterval = 100ms;
constexpr std::size_t kMaxCommitLine = 16;

/// Keeps other helpers away from the bundle for as long as the file is open.
Result<OpenFile> lockInstallation(const std::string& bundle) {
    // Errors name the file alone: its path leads through the user's folders.
    const std::string name = LockFileFor(bundle);
    const int descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFile);
    if (descriptor < 0) {
        return Fail(Error::System(errno, "open", path::Base(name)));
    }
    OpenFile file(Descriptor(descriptor), name);
    TRY_ASSIGN(const FileInfo info, file.Stat());
    if (!info.IsRegular() || info.permissions != kOwnerOnlyFile || info.owner != ::getuid()) {
        return Fail("unsafe update lock file");
    }
    if (RetryInterrupted([&] { return ::flock(file.descriptor(), LOCK_EX | LOCK_NB); }) != 0) {
        if (errno == EWOULDBLOCK) {
            return Fail("another Tovrel update is already in progress");
        }
        return Fail(Error::System(errno, "lock", path::Base(name)));
    }
    return file;
}

Result<Process> launchApp(const std::string& bundle, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ProgramIn(bundle, kAppName));
    return Process::Start({.arguments = std::move(arguments), .folder = path::Dir(bundle), .newSession = true});
}

bool IsInstalled(const Build& build, const std::string& bundle) {
    const auto number = plistValue(bundle, "CFBundleVersion");
    return number && *number == build.number;
}

/// The verified new bundle, and what it has to be once it has been exchanged in.
struct Staged {
    StagedApp app;
    Artifact artifact;
};

Result<Staged> Stage(const Build& build, const InstallOrder& order) {
    const auto current = ParseNumber<std::uint64_t>(build.number);
    if (!current) {
        return Fail("invalid build number");
    }
    if (!IsInstalled(build, order.target)) {
        return Fail("installed app changed during update");
    }
    const auto envelope = ReadFile(path::Join(order.work, kManifestFile), kMaxEnvelopeSize + 1);
    if (!envelope) {
        return Fail(NamingFile(envelope.error(), "open", kManifestFile));
    }
    TRY_ASSIGN(const Manifest manifest, Verify(*envelope, DecodeHex(build.publicKey).value_or(""), Now()));
    TRY_ASSIGN(const platform::Version system, platform::SystemVersion());
    TRY_ASSIGN(const Selection selection,
               manifest.Select(platform::OperatingSystem(), platform::Architecture(), *current, system));
    if (!selection.newer) {
        return Fail("refusing a non-upgrade");
    }
    TRY_ASSIGN(OpenFile archive, VerifyArchive(path::Join(order.work, kArchiveFile), selection.artifact));
    TRY_ASSIGN(StagedApp staged, ExtractApp(archive, path::Join(order.work, kStageFolder)));
    TRY(validateBundle(build, staged.bundle, selection.artifact, staged.seal));
    return Staged{std::move(staged), selection.artifact};
}

Result<void> AwaitCommitAndExit(const InstallOrder& order) {
    std::ignore = ::write(STDOUT_FILENO, kReadyLine.data(), kReadyLine.size());
    if (ReadLine({}, STDIN_FILENO, kMaxCommitLine).value_or("") != kCommitLine) {
        return Fail("update cancelled before shutdown");
    }
    // Unlike probing the id with a signal, this is not fooled by an app that has exited but was not reaped.
    const TimePoint deadline = Clock::now() + order.exitLimit;
    while (::getppid() == order.parent) {
        if (Clock::now() >= deadline) {
            return Fail("Tovrel did not exit; update cancelled");
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return {};
}

Result<void> Swap(const Build& build, const std::string& staged, const std::string& target) {
    if (!IsInstalled(build, target)) {
        return Fail("installed app changed before replacement");
    }
    return platform::Exchange(staged, target);
}

/// The new app keeps running only when this succeeds; otherwise it ends with everything that it started.
Result<void> StartHealthy(const InstallOrder& order) {
    TRY_ASSIGN(Process app, launchApp(order.target, {"--update-health", order.work}));
    const auto healthy = [&] {
        return ReadFile(path::Join(order.work, kHealthFile)).value_or("") == std::to_string(app.id());
    };
    const TimePoint deadline = Clock::now() + order.healthLimit;
    while (Clock::now() < deadline) {
        // Looked at before the exit, and again after it: an app that has reported its start and then quit at once,
        // as one does that hands its file to a copy already running, has succeeded.
        if (healthy()) {
            app.Abandon();
            return {};
        }
        if (!app.Running()) {
            if (healthy()) {
                app.Abandon();
                return {};
            }
            app.SignalGroup(SIGKILL);
            const Result<void> exit = app.Wait();
            return Fail("updated app exited before startup completed: " +
                        (exit ? "exit status 0" : exit.error().text()));
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    app.SignalGroup(SIGKILL);
    return Fail("updated app did not report successful startup");
}

/// Nobody reads this process's errors any more, so the previous app tells the user, and the workspace keeps the reason.
Result<void> RestartPrevious(const InstallOrder& order, const Error& reason) {
    KeepOnlyReport(order.work);
    std::ignore = WriteFileAtomically(path::Join(order.work, kFailureFile), reason.text() + "\n");
    TRY_ASSIGN(Process app, launchApp(order.target, {"--update-rolled-back"}));
    app.Abandon();
    return {};
}

Error RollBack(const InstallOrder& order, const std::string& staged, const Error& reason) {
    if (const auto restored = platform::Exchange(staged, order.target); !restored) {
        return Error(fmt::format("{}; rollback failed: {}; backup retained in {}", reason.text(),
                                 restored.error().text(), path::Join(order.work, kStageFolder, kBundleName)),
                     restored.error());
    }
    if (const auto restarted = RestartPrevious(order, reason); !restarted) {
        return restarted.error().Wrap("previous app restored but could not restart: ");
    }
    return reason.Wrap("update rolled back: ");
}

}  // namespace

Result<void> InstallHelper(const Build& build, const InstallOrder& order) {
    if (order.parent < 2 || order.parent != ::getppid()) {
        return Fail("invalid update parent process");
    }
    if (const auto bundle = bundleFor(build, ProgramIn(order.target, kAppName)); !bundle || *bundle != order.target) {
        return Fail("invalid update target");
    }
    TRY(validateWorkspace(order.target, order.work));
    TRY_ASSIGN(const OpenFile lock, lockInstallation(order.target));

    const Result<Staged> staged = Stage(build, order);
    if (const auto handedOver = staged ? AwaitCommitAndExit(order) : Fail(staged.error()); !handedOver) {
        std::ignore = RemoveAll(order.work);
        return handedOver;
    }
    const std::string& bundle = staged->app.bundle;
    if (const auto swapped = Swap(build, bundle, order.target); !swapped) {
        std::ignore = RestartPrevious(order, swapped.error());
        return swapped;
    }
    // What was checked in the stage may have been changed since by another program of this user: only what is now
    // installed counts.
    if (const auto installed = validateBundle(build, order.target, staged->artifact, staged->app.seal); !installed) {
        return Fail(RollBack(order, bundle, installed.error()));
    }
    if (const auto started = StartHealthy(order); !started) {
        return Fail(RollBack(order, bundle, started.error()));
    }
    return RemoveAll(order.work);
}

}  // namespace tovrel::update
