/*
 * Checks how the user behind a TCP connection is found, by FindSocketOwner from the text of a
 * kernel socket table and by PeerOwner from a connected descriptor. Fixed tables cover the
 * matching and the malformed lines; a real loopback connection then checks both functions against
 * the running kernel.
 */
#include "platform/SocketOwner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/Descriptor.h"
#include "base/FileSystem.h"
#include "support/Test.h"

namespace tovrel::platform {
namespace {

// The address is stored in network byte order, as inet_pton writes it, while the port stays an
// ordinary number such as 8080.
Endpoint V4(const char* address, std::uint16_t port) {
    Endpoint endpoint{.family = AF_INET, .port = port};
    ::inet_pton(AF_INET, address, endpoint.address.data());
    return endpoint;
}

Endpoint V6(const char* address, std::uint16_t port) {
    Endpoint endpoint{.family = AF_INET6, .port = port};
    ::inet_pton(AF_INET6, address, endpoint.address.data());
    return endpoint;
}

// As this computer's kernel writes them: words of the address in its own byte order.
constexpr std::string_view kTable4 =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 23283 1 0 100 0 0\n"
    "   1: 0100007F:D431 0100007F:1F90 01 00000000:00000000 00:00000000 00000000 65534        0 23290 1 0 20 4 30\n"
    "   2: 0100007F:1F90 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 23291 1 0 20 4 30\n"
    "   3: 0200007F:D431 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1x00        0 23292 1 0 20 4 30\n"
    "   4: 0300007F:D431 0100007F:1F90 01\n";
// Each address is four 32-bit words, with the bytes of each word reversed: ::1 ends in 01000000,
// and the mapped prefix 0000FFFF reads FFFF0000. Ports are plain hexadecimal, so 9C41 is 40001.
constexpr std::string_view kTable6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:9C41 00000000000000000000000001000000:1F90 01 00000000:00000000 "
    "00:00000000 00000000   118        0 9999 1 0 20 4 30\n"
    "   1: 0000000000000000FFFF00000100007F:9C42 0000000000000000FFFF00000100007F:1F90 01 00000000:00000000 "
    "00:00000000 00000000   119        0 9998 1 0 20 4 30\n";

// A loopback connection has two lines, one for each end, so the order of the arguments matters:
// D431 is 54321 and 1F90 is 8080, and local 54321 belongs to 65534 while local 8080 belongs to
// 1000. A line whose user is not a number, or which ends before the user, gives no owner.
TEST(FindSocketOwner, ReadsTheUserOfTheLineOfBothEnds) {
    const struct {
        std::string_view table;
        Endpoint local;
        Endpoint remote;
        std::optional<uid_t> owner;
    } cases[] = {
        {kTable4, V4("127.0.0.1", 54321), V4("127.0.0.1", 8080), 65534},
        {kTable4, V4("127.0.0.1", 8080), V4("127.0.0.1", 54321), 1000},
        {kTable4, V4("127.0.0.1", 54321), V4("127.0.0.1", 8081), std::nullopt},
        {kTable4, V4("127.0.0.2", 54321), V4("127.0.0.1", 8080), std::nullopt},
        {kTable4, V4("127.0.0.3", 54321), V4("127.0.0.1", 8080), std::nullopt},
        {kTable4, V6("::1", 54321), V6("::1", 8080), std::nullopt},
        {kTable6, V6("::1", 40001), V6("::1", 8080), 118},
        {kTable6, V6("::ffff:127.0.0.1", 40002), V6("::ffff:127.0.0.1", 8080), 119},
        {kTable6, V4("127.0.0.1", 40002), V4("127.0.0.1", 8080), std::nullopt},
        {"", V4("127.0.0.1", 54321), V4("127.0.0.1", 8080), std::nullopt},
        {"garbage\n\n  0: zz:zz yy:yy 01 a b c 1000\n", V4("127.0.0.1", 54321), V4("127.0.0.1", 8080), std::nullopt},
    };
    for (const auto& expected : cases) {
        // The pointer difference is the index of the case, which a failure then names.
        SCOPED_TRACE(&expected - cases);
        EXPECT_EQ(FindSocketOwner(expected.table, expected.local, expected.remote), expected.owner);
    }
}

TEST(PeerOwner, TellsThisUserOfALoopbackConnectionByTheKernelAndByItsTable) {
    const Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    // The socket was bound to port 0, so the kernel chose a free port, and it has to be read back
    // before the client can connect to it.
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    const Descriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // This returns before accept4 is called, because the kernel completes the connection in the
    // listener's queue.
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const Descriptor accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    EXPECT_EQ(PeerOwner(accepted.get()), ::geteuid());

    sockaddr_in clientEnd{};
    // getsockname reads the size of the buffer from length and overwrites it, so it is set anew.
    length = sizeof clientEnd;
    ASSERT_EQ(::getsockname(client.get(), reinterpret_cast<sockaddr*>(&clientEnd), &length), 0);
    const auto table = Must(ReadFile("/proc/net/tcp"));
    // The client's port is passed as the local end, so this finds the client's line and not that
    // of the accepted socket.
    EXPECT_EQ(
        FindSocketOwner(table, V4("127.0.0.1", ntohs(clientEnd.sin_port)), V4("127.0.0.1", ntohs(address.sin_port))),
        ::geteuid());
}

TEST(PeerOwner, KnowsNoOwnerWithoutAPeer) {
    const Descriptor unconnected(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(PeerOwner(unconnected.get()), std::nullopt);
}

}  // namespace
}  // namespace tovrel::platform
