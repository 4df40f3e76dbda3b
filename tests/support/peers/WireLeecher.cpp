/*
 * Speaks the downloading side of the BitTorrent wire protocol over one blocking TCP socket.
 * Connect binds the source address, exchanges handshakes and returns a leecher; after that a
 * caller waits for the unchoke, sends requests and collects blocks. Incoming data passes through
 * NextMessage, which uses Receive to read exactly one message at a time. What arrives while
 * AwaitBlock waits for something else goes into the tally.
 */
#include "support/peers/WireLeecher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fmt/core.h>

#include "support/peers/WireProtocol.h"

namespace tovrel::inline support {
namespace {

// The protocol wants exactly 20 bytes here, which is the length of this text.
constexpr std::string_view kPeerId = "-TV0001-wireleecher0";

Result<sockaddr_in> LoopbackAddress(const std::string& address, int port) {
    sockaddr_in socket{.sin_family = AF_INET, .sin_port = htons(static_cast<std::uint16_t>(port))};
    if (::inet_pton(AF_INET, address.c_str(), &socket.sin_addr) != 1) {
        return Fail("not an address: " + address);
    }
    return socket;
}

}  // namespace

Result<WireLeecher> WireLeecher::Connect(const Context& context, const std::string& from, int port,
                                         std::string_view infoHash, bool fast) {
    // Port 0 lets the system pick the source port, as only the address has to differ between
    // leechers.
    TRY_ASSIGN(const sockaddr_in source, LoopbackAddress(from, 0));
    TRY_ASSIGN(const sockaddr_in target, LoopbackAddress("127.0.0.1", port));
    Descriptor connection(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // On loopback a call is taken or refused at once.
    if (!connection || ::bind(connection.get(), reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        return Fail(Error::System(errno, "call", fmt::format("127.0.0.1:{} from {}", port, from)));
    }
    WireLeecher leecher(std::move(connection));

    std::string handshake(wire::kProtocol);
    // Eight reserved bytes, of which only the last may be set. With 20 bytes of protocol name
    // before them, and the hash and the peer id after them, the handshake has 20 + 8 + 20 + 20 =
    // 68 bytes.
    handshake += std::string(7, '\0') + (fast ? wire::kFastExtension : '\0');
    handshake += infoHash;
    handshake += kPeerId;
    TRY(leecher.Send(handshake));
    TRY_ASSIGN(const std::string answer, leecher.Receive(context, wire::kHandshakeSize));
    if (!answer.starts_with(wire::kProtocol) || answer.substr(wire::kInfoHashOffset, wire::kInfoHashSize) != infoHash) {
        return Fail("the client answered the handshake for another torrent");
    }
    // A peer with the fast extension says what it has, even when that is nothing.
    if (fast) {
        TRY(leecher.Send(wire::Framed(wire::HaveNone)));
    }
    return leecher;
}

// Messages that come before the unchoke are dropped and do not enter the tally. Reading message[0]
// needs no check, since NextMessage returns at least the byte of the kind.
Result<void> WireLeecher::AwaitUnchoke(const Context& context) {
    TRY(Send(wire::Framed(wire::Interested)));
    while (true) {
        TRY_ASSIGN(const std::string message, NextMessage(context));
        if (message[0] == wire::Unchoke) {
            return {};
        }
    }
}

// Only sends: nothing records what was asked for, so the caller has to pass the same piece and
// begin to AwaitBlock. The payload is three numbers of four bytes, 12 in all.
Result<void> WireLeecher::Request(int piece, int begin, int length) {
    std::string payload;
    for (const int number : {piece, begin, length}) {
        wire::AppendNumber(payload, static_cast<std::uint32_t>(number));
    }
    return Send(wire::Framed(wire::Request, payload));
}

// A reject is counted but does not end the wait, even if it concerns this block; the context then
// sets the limit.
Result<std::string> WireLeecher::AwaitBlock(const Context& context, int piece, int begin) {
    while (true) {
        TRY_ASSIGN(std::string message, NextMessage(context));
        switch (message[0]) {
            case wire::Choke: return Fail("the client choked the leecher");
            case wire::Reject: ++tally_.rejects; break;
            case wire::Extended: ++tally_.extended; break;
            case wire::Piece:
                // One byte of kind, four of piece index and four of offset come before the data,
                // which therefore starts at byte 9.
                if (message.size() < 9) {
                    return Fail("a block without its place");
                }
                if (wire::NumberAt(message, 1) == static_cast<std::uint32_t>(piece) &&
                    wire::NumberAt(message, 5) == static_cast<std::uint32_t>(begin)) {
                    return message.substr(9);
                }
                // Only the piece number is kept. The bytes are gone, so a later AwaitBlock for
                // this block needs it to be sent again.
                tally_.otherBlocks.insert(static_cast<int>(wire::NumberAt(message, 1)));
                break;
            default: break;
        }
    }
}

Result<void> WireLeecher::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // The kernel may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL,
        // writing to a closed connection would raise SIGPIPE and by default end the process.
        const ssize_t count = ::send(connection_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0) {
            return Fail(Error::System(errno, "send to the client"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

// Returns exactly `size` bytes and reads none beyond them, which keeps the next call at the start
// of a message.
Result<std::string> WireLeecher::Receive(const Context& context, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t done = 0; done < size;) {
        TRY(Poll(context, connection_.get(), POLLIN));
        // The waiting is left to Poll, which heeds the context. If the data turns out not to be
        // there, EAGAIN counts as 0 bytes and the loop polls again.
        const ssize_t count = ::recv(connection_.get(), bytes.data() + done, size - done, MSG_DONTWAIT);
        if (count == 0) {
            return Fail("the client hung up");
        }
        if (count < 0 && errno != EAGAIN) {
            return Fail(Error::System(errno, "receive from the client"));
        }
        done += static_cast<std::size_t>(std::max<ssize_t>(count, 0));
    }
    return bytes;
}

Result<std::string> WireLeecher::NextMessage(const Context& context) {
    while (true) {
        TRY_ASSIGN(const std::string header, Receive(context, 4));
        const std::uint32_t size = wire::NumberAt(header, 0);
        // Checked before Receive allocates that much. A request, for example, has the size 13: its
        // kind and 12 bytes of payload. Size 0 is a keep-alive, and the loop goes on to the next
        // header.
        if (size > wire::kMaxMessage) {
            return Fail(fmt::format("a message of {} bytes", size));
        }
        if (size > 0) {
            return Receive(context, size);
        }
    }
}

}  // namespace tovrel::inline support
