// The app's back end without a window: one JSON action per line in, one JSON event per line out.

#include <cstdio>
#include <iostream>

#include "app/Backend.h"
#include "base/Log.h"

int main(int argc, char** argv) {
    using namespace tovrel;

    const app::CommandLine commandLine = app::ParseCommandLine(argc, argv);
    if (commandLine.exitStatus) {
        return *commandLine.exitStatus;
    }
    const auto backend = app::Backend::New(commandLine, [](std::string event) {
        event += '\n';
        std::fwrite(event.data(), 1, event.size(), stdout);
        std::fflush(stdout);
    });
    if (!backend) {
        LogLine(backend.error().text());
        return 1;
    }
    for (std::string action; std::getline(std::cin, action);) {
        (*backend)->dispatchAction(action);
    }
    (*backend)->Close();
    return 0;
}
