/*
 * Parses three options into an InstallOrder, has InstallHelper act on it and answers through the
 * exit status: 0 when installed, 1 with a logged error when not.
 */
#include <csignal>

#include "base/Log.h"
#include "base/Options.h"
#include "update/InstallHelper.h"

int main(int argc, char** argv) {
    using namespace tovrel;

    // Nobody reads this program's output once the app has gone.
    std::signal(SIGPIPE, SIG_IGN);

    update::InstallOrder order;
    const Option options[] = {{"target", "Installed app bundle", &order.target},
                              {"work", "Private sibling update workspace", &order.work},
                              {"parent-pid", "Process requesting installation", &order.parent}};
    const ParsedOptions parsed = ParseOptions("TovrelUpdater", options, argc, argv);
    // A stray argument that ParseOptions itself accepts has no exit status of its own, so it ends
    // with kUsageStatus.
    if (parsed.exitStatus || !parsed.arguments.empty()) {
        return parsed.exitStatus.value_or(kUsageStatus);
    }

    const Result<void> installed = update::InstallHelper(update::ThisBuild(), order);
    if (!installed) {
        LogLine(installed.error().text());
    }
    return installed ? 0 : 1;
}
