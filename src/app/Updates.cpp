/*
 * Picks the actions that concern updates out of the interface's texts and acts on them. Intercept
 * notes whether the interface quit for an install, and Close hands that to the controller, so
 * Close has to come after the last action.
 */
#include "app/Updates.h"

#include "base/Log.h"
#include "base/Text.h"
#include "platform/Folders.h"
#include "update/MacInstaller.h"
#include "update/Workspace.h"

namespace tovrel::app {

namespace {

constexpr char kRollbackNotice[] =
    "The updated app could not start. Tovrel restored the previous version; your files and settings are unchanged.";

/// The action's name if it may matter to updates. Most texts are thus spared a second parse.
std::string NameIfOfInterest(std::string_view text) {
    // A cheap filter only: the words may also occur in another field, so the parsed name still
    // decides.
    if (!Contains(text, "\"update-") && !Contains(text, "\"ready\"")) {
        return {};
    }
    const auto action = json::Parse(text);
    return action ? (*action)["action"].Text() : "";
}

}  // namespace

// The controller is built from build_ and executable_, which therefore must stay declared before
// it.
Updates::Updates(const EventSink& emit, const CommandLine& commandLine, std::string seenFile)
    : events_(emit),
      executable_(platform::ExecutablePath()),
      healthWorkspace_(commandLine.updateHealth),
      rolledBack_(commandLine.updateRolledBack),
      controller_(emit, std::make_unique<update::MacInstaller>(build_, executable_), build_, std::move(seenFile)) {
    controller_.RemoveLeftovers(false);
}

bool Updates::Intercept(std::string_view text) {
    const std::string name = NameIfOfInterest(text);
    // The two exact names come before the prefix test, which would match them as well.
    if (name == "update-quit") {
        quitToInstall_ = true;
    } else if (name == "update-started") {
        if (const auto marked = update::MarkHealthy(build_, executable_, healthWorkspace_); !marked) {
            Log("Update startup: {}", marked.error().text());
        }
    } else if (name.starts_with("update-")) {
        controller_.Action(name);
    } else if (name == "ready" && rolledBack_) {
        events_.failure(Error(kRollbackNotice));
        controller_.RemoveLeftovers(true);
    }
    // "ready" is acted on but not taken, so the application still handles it.
    return name.starts_with("update-");
}

void Updates::Close() {
    if (const auto closed = controller_.Close(quitToInstall_); !closed) {
        Log("Updater: {}", closed.error().text());
    }
}

}  // namespace tovrel::app
