#include "update/MacInstaller.h"

#include <unistd.h>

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

constexpr Duration kPrepareLimit = 180s;
constexpr std::size_t kMaxLine = 4096;

class macHandoff final : public Handoff {
public:
    macHandoff(Process helper, Descriptor input)
        : helper_(std::move(helper)), pipe_(std::move(input), std::string(kHelperName)) {}

    void Cancel() override {
        std::ignore = pipe_.Close();
        std::ignore = helper_.Wait();
    }

    Result<void> Commit() override {
        helper_.Abandon();
        const Result<void> written = pipe_.Write(kCommitLine);
        const Result<void> closed = pipe_.Close();
        return written ? closed : written;
    }

private:
    Process helper_;
    OpenFile pipe_;
};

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
    input.reader = Descriptor();
    output.writer = Descriptor();
    errors.writer = Descriptor();

    const CancelScope limited(context, kPrepareLimit);
    TRY_ASSIGN(const std::string answer, ReadLine(limited.context(), output.reader.get(), kMaxLine));
    if (answer == kReadyLine) {
        return std::make_unique<macHandoff>(std::move(helper), std::move(input.writer));
    }
    input.writer = Descriptor();
    TRY_ASSIGN(const std::string reason, ReadLine(limited.context(), errors.reader.get(), kMaxLine));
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
    auto work = MakeUniqueFolder(path::Dir(bundle), kWorkspacePrefix);
    if (!work) {
        return Fail(work.error().Wrap("cannot update this location; move Tovrel to a writable Applications folder: "));
    }
    return work;
}

void MacInstaller::RemoveLeftovers(bool reportShown) {
    if (const auto bundle = bundleFor(build_, executable_)) {
        update::RemoveLeftovers(*bundle, reportShown);
    }
}

}  // namespace tovrel::update
