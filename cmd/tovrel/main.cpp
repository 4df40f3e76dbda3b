/*
 * Joins a back end and the native interface in both directions: events leave through native::Emit,
 * and actions return through the handler to dispatchAction. The back end closes once native::Run
 * has returned.
 */
#include <cstdio>
#include <cstdlib>

#include "app/Backend.h"
#include "app/CommandLine.h"
#include "ffmpeg/Runner.h"
#include "native/Bridge.h"
#include "platform/Allocator.h"

int main(int argc, char** argv) {
    using namespace tovrel;

    const app::CommandLine commandLine = app::ParseCommandLine(argc, argv);
    if (commandLine.exitStatus) {
        return *commandLine.exitStatus;
    }
    // The player reads this from the environment, which may be changed only before the first thread starts.
    setenv("no_proxy", ffmpeg::NoProxyWithLoopback().c_str(), 1);
    platform::ReturnLargeBlocksWhenFreed();

    const auto backend = app::Backend::New(commandLine, native::Emit);
    if (!backend) {
        std::fprintf(stderr, "%s\n", backend.error().text().c_str());
        return EXIT_FAILURE;
    }
    // The handler holds a bare pointer, so `backend` must outlive Run. It is set first, so that
    // the interface has it from its start.
    native::SetHandler(std::bind_front(&app::Backend::dispatchAction, backend->get()));
    native::Run({
        .initial = commandLine.target,
        .smoke = commandLine.smoke,
        .report = commandLine.report,
        .snapshot = commandLine.snapshot,
    });
    (*backend)->Close();
    return EXIT_SUCCESS;
}
