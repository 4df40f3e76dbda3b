/*
 * Gives tests raw loopback sockets and counts of what this process holds, so that load on a server
 * can be made and measured. A connection from ConnectFrom stays open for repeated requests and for
 * a later check of whether the peer closed it.
 */
#include "support/Flood.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>

#include <fmt/core.h>

#include "support/Eventually.h"

namespace tovrel::inline support {

namespace {

std::ptrdiff_t CountEntries(const char* folder) {
    // Listing /proc/self/fd itself opens a descriptor, which is counted too, so compare two counts
    // rather than trust one.
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
}

}  // namespace

Descriptor ConnectFrom(std::uint16_t port, const std::string& source) {
    const sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    // The port stays 0, so the kernel picks a free one at bind.
    sockaddr_in local{.sin_family = AF_INET};
    Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::inet_pton(AF_INET, source.c_str(), &local.sin_addr) != 1 ||
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Descriptor();
    }
    return socket;
}

bool AskOnConnection(const Descriptor& socket, const std::string& path, const std::string& body) {
    const std::string request = fmt::format("GET {} HTTP/1.1\r\nHost: a\r\n\r\n", path);
    if (::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) != std::ssize(request)) {
        return false;
    }
    // One budget covers all the waits together, not each read.
    const CancelScope patience({}, kPatience);
    std::string received;
    char buffer[4096];
    // The body may arrive split over several reads, so the whole text is searched.
    while (received.find(body) == std::string::npos) {
        if (!Poll(patience.context(), socket.get(), POLLIN)) {
            return false;
        }
        const auto count = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (count <= 0) {
            return false;
        }
        received.append(buffer, count);
    }
    return true;
}

bool ClosedByPeer(const Descriptor& socket) {
    char byte = 0;
    const auto count = ::recv(socket.get(), &byte, 1, MSG_DONTWAIT);
    // Waiting data reads as open, and one byte of it is consumed.
    return count == 0 || (count < 0 && errno != EAGAIN);
}

std::ptrdiff_t CountThreads() {
    return CountEntries("/proc/self/task");
}

std::ptrdiff_t CountDescriptors() {
    return CountEntries("/proc/self/fd");
}

}  // namespace tovrel::inline support
