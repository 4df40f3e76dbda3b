#include "native/desktop/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace tovrel::native {
namespace {

constexpr std::array kQuitSignals = {SIGTERM, SIGINT, SIGHUP};

/// Written by the handler, read on the main thread. Made once and never closed, since a handler may run at any time.
int pipeEnds[2] = {-1, -1};

void noteSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request.
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

bool installHandlers() {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kQuitSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    return true;
}

}  // namespace

QuitSignals::QuitSignals() {
    static const bool installed = installHandlers();
    if (!installed) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
        }
        emit requested();
    });
}

QuitSignals::~QuitSignals() = default;

}  // namespace tovrel::native
