/*
 * Sends an SSDP search for media renderers to the multicast group and collects the replies as
 * datagrams. Open binds the socket to one local address, SendSearch sends the request from it, and
 * Receive then returns one reply per call until the context ends or the socket fails. Replies come
 * back to the port that the request left from, so both have to use the same socket.
 */
#include "upnp/SearchSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include "base/Number.h"

namespace tovrel::upnp {

namespace {

constexpr char kGroupAddress[] = "239.255.255.250";
constexpr std::uint16_t kGroupPort = 1900;
constexpr std::string_view kRequest =
    "M-SEARCH * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "MAN: \"ssdp:discover\"\r\n"
    "MX: 2\r\n"
    "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
    "\r\n";
/// Datagrams get lost, on Wi-Fi above all.
constexpr int kRequestCopies = 2;
constexpr std::size_t kReplyLimit = 16 * kKiB;

// inet_addr already returns network byte order, while the port still has to be converted.
sockaddr_in Endpoint(const char* address, std::uint16_t port) {
    return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {inet_addr(address)}};
}

}  // namespace

Result<SearchSocket> SearchSocket::Open(const std::string& localAddress) {
    // Port 0 lets the system choose a free one.
    const sockaddr_in local = Endpoint(localAddress.c_str(), 0);
    Descriptor descriptor(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Without IP_MULTICAST_IF the system would choose the outgoing network itself, whatever
    // address is bound. The chain stops at the first failure, so errno belongs to that call.
    if (!descriptor || bind(descriptor.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        setsockopt(descriptor.get(), IPPROTO_IP, IP_MULTICAST_IF, &local.sin_addr, sizeof local.sin_addr) != 0) {
        return Fail(Error::System(errno, "listen", localAddress));
    }
    return SearchSocket(std::move(descriptor));
}

bool SearchSocket::SendSearch() const {
    const sockaddr_in group = Endpoint(kGroupAddress, kGroupPort);
    bool sent = false;
    for (int copy = 0; copy < kRequestCopies; ++copy) {
        // One copy that goes out is enough for success, and a failed one does not keep the next
        // from being tried.
        sent |= sendto(socket_.get(), kRequest.data(), kRequest.size(), 0, reinterpret_cast<const sockaddr*>(&group),
                       sizeof group) >= 0;
    }
    return sent;
}

Result<SearchSocket::Reply> SearchSocket::Receive(const Context& context) const {
    char buffer[kReplyLimit];
    while (true) {
        TRY(context.Check());
        TRY(Poll(context, socket_.get(), POLLIN));
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t size =
            recvfrom(socket_.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (size >= 0) {
            char address[INET_ADDRSTRLEN];
            return Reply{std::string(buffer, size), inet_ntop(AF_INET, &sender.sin_addr, address, sizeof address)};
        }
        // The socket does not block, so a wake-up with nothing to read gives EAGAIN and leads back
        // to Poll.
        if (errno != EAGAIN && errno != EINTR) {
            return Fail(Error::System(errno, "receive"));
        }
    }
}

}  // namespace tovrel::upnp
