/*
 * Starts the bundled helper with its standard streams on pipes and waits for its ready line.
 * Success yields a handoff that owns the process and the writing end of its input, through which
 * the app later commits or gives up. Any other answer becomes an error made from the helper's
 * standard error, or from its exit when it gave no reason.
 */
#include "update/MacInstaller.h"

#include <poll.h>
#include <unistd.h>

#include <array>

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "base/Process.h"
#include "base/Text.h"
#include "update/Bundle.h"
#include "update/HelperLine.h"
#include "update/Workspace.h"

namespace tovrel::update {

namespace {

// One limit for the whole preparation: the answer, the remaining errors and the exit share it.
constexpr Duration kPrepareLimit = 180s;
constexpr std::size_t kMaxLine = 4096;

// The open pipe is what keeps the helper waiting. It goes ahead only on the commit line, and takes
// an end of input without one as a refusal.
class macHandoff final : public Handoff {
public:
    macHandoff(Process helper, Descriptor input)
        : helper_(std::move(helper)), pipe_(std::move(input), std::string(kHelperName)) {}

    void Cancel() override {
        // Closed before the wait, or the helper would go on reading its input and never exit.
        std::ignore = pipe_.Close();
        std::ignore = helper_.Wait();
    }

    Result<void> Commit() override {
        // Lets the helper outlive this object, since it has to go on working after the app has
        // exited.
        helper_.Abandon();
        const Result<void> written = pipe_.Write(kCommitLine);
        const Result<void> closed = pipe_.Close();
        return written ? closed : written;
    }

private:
    Process helper_;
    OpenFile pipe_;
};

/// Adds what the helper has written to its standard error; false once that has ended.
bool TakeErrors(int errors, std::string& collected) {
    char buffer[4096];
    const ssize_t count = RetryInterrupted([&] { return ::read(errors, buffer, sizeof buffer); });
    if (count <= 0) {
        return false;
    }
    collected.append(buffer, count);
    return true;
}

/// The helper's first line, or what came before its output ended. Its standard error is read meanwhile, as it comes,
/// so that it never blocks on a full pipe.
Result<std::string> ReadAnswer(const Context& context, int output, int errors, std::string& collected) {
    constexpr int kEnded = -1;  // ignored by poll
    std::array streams = {pollfd{.fd = output, .events = POLLIN}, pollfd{.fd = errors, .events = POLLIN}};
    std::string line;
    while (line.size() < kMaxLine && !line.ends_with('\n')) {
        TRY(Poll(context, streams));
        // Any event leads to a read, not only `POLLIN`, because a closed pipe may report just a
        // hangup. An ended stream is then taken out of the poll, which would otherwise return at
        // once each time and spin.
        if (streams[1].revents != 0 && !TakeErrors(errors, collected)) {
            streams[1].fd = kEnded;
        }
        if (streams[0].revents != 0) {
            char byte = 0;
            if (RetryInterrupted([&] { return ::read(output, &byte, 1); }) != 1) {
                break;
            }
            line.push_back(byte);
        }
    }
    return line;
}

/// The rest of the helper's standard error, once it has been told to give up.
Result<void> ReadErrorsToEnd(const Context& context, int errors, std::string& collected) {
    do {
        TRY(Poll(context, errors, POLLIN));
    } while (TakeErrors(errors, collected));
    return {};
}

}  // namespace

Result<std::unique_ptr<Handoff>> MacInstaller::Prepare(const Context& context, const std::string& work) {
    TRY_ASSIGN(const std::string bundle, bundleFor(build_, executable_));
    TRY_ASSIGN(Pipe input, Pipe::Create());
    TRY_ASSIGN(Pipe output, Pipe::Create());
    TRY_ASSIGN(Pipe errors, Pipe::Create());
    TRY_ASSIGN(Process helper,
               Process::Start({.arguments = {ProgramIn(bundle, kHelperName), "--target", bundle, "--work", work,
                                             "--parent-pid", std::to_string(::getpid())},
                               .input = input.reader.get(),
                               .output = output.writer.get(),
                               .errors = errors.writer.get(),
                               .newSession = true}));
    // The helper has its own copies of these ends. While the app held a writer, the output and
    // errors would never come to an end, even after the helper had exited.
    input.reader = Descriptor();
    output.writer = Descriptor();
    errors.writer = Descriptor();

    const CancelScope limited(context, kPrepareLimit);
    std::string reason;
    TRY_ASSIGN(const std::string answer,
               ReadAnswer(limited.context(), output.reader.get(), errors.reader.get(), reason));
    if (answer == kReadyLine) {
        return std::make_unique<macHandoff>(std::move(helper), std::move(input.writer));
    }
    // A helper still waiting for a commit sees its input end and gives up, which lets the reading
    // below reach its end.
    input.writer = Descriptor();
    TRY(ReadErrorsToEnd(limited.context(), errors.reader.get(), reason));
    const Result<void> exit = helper.Wait(limited.context());
    if (TrimSpace(reason).empty()) {
        // Such as when it was killed: what the user sees should still end in a reason.
        return Fail(fmt::format("could not prepare update: {} ended without a reason: {}", kHelperName,
                                exit ? "exit status 0" : exit.error().text()));
    }
    return Fail(fmt::format("could not prepare update: {}", TrimSpace(reason)));
}

Result<std::string> MacInstaller::Workspace() {
    TRY_ASSIGN(const std::string bundle, bundleFor(build_, executable_));
    // Beside the bundle, so that both lie on one file system, as the atomic exchange of the
    // bundles needs. It also shows before the download whether that folder can be written to.
    auto work = MakeUniqueFolder(path::Dir(bundle), kWorkspacePrefix);
    if (!work) {
        return Fail(work.error().Wrap("cannot update this location; move Tovrel to a writable Applications folder: "));
    }
    return work;
}

void MacInstaller::RemoveLeftovers(bool reportShown) {
    // An executable that is not in a suitable bundle has nothing to clean up, so the failure is
    // passed over.
    if (const auto bundle = bundleFor(build_, executable_)) {
        update::RemoveLeftovers(*bundle, reportShown);
    }
}

}  // namespace tovrel::update
