// Plays both programs of a bundle in the update tests: the real controller, installer and helper, without a window and
// with a short health limit. What it does goes to the file "journal" beside the bundle.

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "base/Environment.h"
#include "base/FileSystem.h"
#include "base/Log.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "base/Process.h"
#include "base/Queue.h"
#include "base/Text.h"
#include "platform/Folders.h"
#include "update/Bundle.h"
#include "update/Controller.h"
#include "update/InstallHelper.h"
#include "update/MacInstaller.h"
#include "update/Workspace.h"

namespace tovrel::update {
namespace {

const std::string kExecutable = platform::ExecutablePath();
const std::string kBundle = path::Dir(path::Dir(path::Dir(kExecutable)));

Result<void> Record(const std::string& line) {
    TRY_ASSIGN(OpenFile file, OpenFile::Open(path::Join(path::Dir(kBundle), "journal"), O_WRONLY | O_CREAT | O_APPEND));
    return file.Write(line + "\n");
}

/// Runs the shell command in that variable, if any, with the update's workspace as its argument: another program of
/// the same user, which may meddle with it.
void Meddle(const char* variable) {
    const std::string command = Environment(variable);
    const auto discard = [](std::string_view) { return Result<void>(); };
    for (const FileInfo& entry : ReadFolder(path::Dir(kBundle)).value_or(std::vector<FileInfo>())) {
        if (!command.empty() && entry.name.starts_with(kWorkspacePrefix)) {
            std::ignore = RunCommand({}, {{"sh", "-ec", command, "sh", path::Join(path::Dir(kBundle), entry.name)}},
                                     discard, discard);
        }
    }
}

/// Answers every offer with yes, and returns the last event.
json::Value AcceptEverything(Controller& controller, Queue<json::Value>& events) {
    controller.Action("update-check");
    while (true) {
        const json::Value event = events.Pop({}).value();
        const std::string& phase = event["phase"].Text();
        if (phase == "available") {
            controller.Action("update-download");
        } else if (phase == "ready") {
            Meddle("TEST_BEFORE_INSTALL");
            controller.Action("update-install");
        } else if (!phase.ends_with("ing")) {
            return event;
        }
    }
}

Result<void> Update(const Build& build, bool commit) {
    Queue<json::Value> events;
    Controller controller([&](const json::Value& event) { events.TryPush(event); },
                          std::make_unique<MacInstaller>(build, kExecutable), build);
    TRY(Record(AcceptEverything(controller, events)["text"].Text()));
    Meddle("TEST_BEFORE_COMMIT");
    return controller.Close(commit);
}

Result<void> StartAfterUpdate(const Build& build, const std::string& workspace) {
    const std::string behaviour = Environment("TEST_NEW_APP");
    if (behaviour == "exit") {
        return Fail("cannot start");
    }
    if (behaviour == "kill-helper") {
        ::kill(::getppid(), SIGKILL);
        return Record("killed the helper");
    }
    if (behaviour == "hang-with-child" && ::fork() == 0) {
        ::pause();
    }
    if (behaviour.starts_with("hang")) {
        ::pause();
    }
    const pid_t helper = ::getppid();
    TRY(MarkHealthy(build, kExecutable, workspace));
    if (behaviour == "quit") {
        return Record("quit " + build.version);
    }
    while (::getppid() == helper) {
        TRY(Context().Sleep(10ms));
    }
    return Record("running " + build.version);
}

/// Tells what the helper reported, as the app tells that it was restored, and is then done with the report.
Result<void> Restored(const Build& build) {
    TRY(Record("restored " + build.version));
    for (const FileInfo& entry : ReadFolder(path::Dir(kBundle)).value_or(std::vector<FileInfo>())) {
        if (const auto report = ReadFile(path::Join(path::Dir(kBundle), entry.name, kFailureFile))) {
            TRY(Record("report: " + std::string(TrimSuffix(*report, "\n"))));
        }
    }
    RemoveLeftovers(kBundle, true);
    return {};
}

Result<void> Run(const std::vector<std::string>& arguments) {
    const Build build = ThisBuild();
    const std::string& mode = arguments.at(1);
    if (mode == "--target") {
        if (Environment("TEST_HELPER") == "vanish") {
            ::raise(SIGKILL);
        }
        if (Environment("TEST_HELPER") == "chatty") {
            // Far more than a pipe holds, before the reason.
            for (int line = 0; line < 20000; ++line) {
                LogLine("noise");
            }
            return Fail("the last word");
        }
        InstallOrder order{.target = arguments.at(2), .work = arguments.at(4), .parent = std::stoi(arguments.at(6))};
        if (Environment("TEST_NEW_APP").starts_with("hang")) {
            order.healthLimit = 300ms;
        }
        return InstallHelper(build, order);
    }
    if (mode == "--update-health") {
        return StartAfterUpdate(build, arguments.at(2));
    }
    if (mode == "--update-rolled-back") {
        return Restored(build);
    }
    return Update(build, mode == "commit");
}

}  // namespace
}  // namespace tovrel::update

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const auto result = tovrel::update::Run({argv, argv + argc});
    if (!result) {
        tovrel::LogLine(result.error().text());
    }
    return result ? 0 : 1;
}
