#include "support/peers/Peer.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/OpenFile.h"
#include "base/Text.h"
#include "support/Eventually.h"
#include "support/Must.h"

namespace tovrel::inline support {

namespace {

Process StartLogged(Command command, const std::string& logPath) {
    const OpenFile log = Must(OpenFile::CreateExclusive(logPath));
    command.output = command.output == Command::kNullDevice ? log.descriptor() : command.output;
    command.errors = log.descriptor();
    command.newSession = true;
    return Must(Process::Start(command));
}

bool IsListening(int port) {
    constexpr std::string_view kListenState = "0A";
    const std::string sockets = ReadFile("/proc/net/tcp").value_or("") + ReadFile("/proc/net/tcp6").value_or("");
    for (const std::string_view line : Split(sockets, "\n")) {
        const auto fields = Fields(line);
        if (fields.size() > 3 && fields[1].ends_with(fmt::format(":{:04X}", port)) && fields[3] == kListenState) {
            return true;
        }
    }
    return false;
}

/// The process and all that it started, parents before their children.
std::vector<pid_t> Family(pid_t process) {
    std::vector<pid_t> family{process};
    for (std::size_t next = 0; next < family.size(); ++next) {
        std::error_code error;
        for (const auto& task :
             std::filesystem::directory_iterator(fmt::format("/proc/{}/task", family[next]), error)) {
            const std::string children = ReadFile(task.path() / "children").value_or("");
            for (const std::string_view child : Fields(children)) {
                if (const auto id = ParseNumber<pid_t>(child)) {
                    family.push_back(*id);
                }
            }
        }
    }
    return family;
}

}  // namespace

int FreePort() {
    // Below the range from which the kernel picks the local ports of outgoing connections, so that no connection of a
    // test running beside this one takes the port between this probe and the peer's own bind.
    constexpr int kLowest = 20000;
    const std::string ranges = ReadFile("/proc/sys/net/ipv4/ip_local_port_range").value_or("");
    const auto range = Fields(ranges);
    const int ephemeral = range.empty() ? 0 : ParseNumber<int>(range[0]).value_or(0);
    const auto bindable = [](int type, int port) {
        const Descriptor probe(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
        const sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(static_cast<std::uint16_t>(port))};
        return ::bind(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    };
    if (ephemeral - kLowest >= 1000) {
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> pick(kLowest, ephemeral - 1);
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const int port = pick(random);
            // Peers that speak uTP listen for UDP on the same port.
            if (bindable(SOCK_STREAM, port) && bindable(SOCK_DGRAM, port)) {
                return port;
            }
        }
    }
    const Descriptor probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{.sin_family = AF_INET};
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (::bind(probe.get(), generic, length) != 0 || ::getsockname(probe.get(), generic, &length) != 0) {
        Abort(Error::System(errno, "bind").text());
    }
    return ntohs(address.sin_port);
}

Peer::Peer(Command command) : process_(StartLogged(std::move(command), folder_ / "log")) {}

Peer::~Peer() {
    Signal(SIGKILL);
}

void Peer::AwaitPort(int port) const {
    if (!Eventually([&] { return IsListening(port) || !process_.Running(); }) || !IsListening(port)) {
        Abort(fmt::format("nothing listens on port {}:\n{}", port, Log()));
    }
}

void Peer::Signal(int signal) const {
    ::kill(-process_.id(), signal);
    // A server may give each connection a session of its own, out of the group's reach.
    for (const pid_t member : Family(process_.id())) {
        ::kill(member, signal);
    }
}

std::string Peer::Log() const {
    return folder_.Read("log");
}

}  // namespace tovrel::inline support
