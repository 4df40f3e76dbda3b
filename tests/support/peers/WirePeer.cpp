/*
 * Serves one file from memory as a BitTorrent peer that has every piece, and records the pieces
 * whose requests a client cancels. An acceptor thread gives each connection a thread in Serve,
 * which starts a further one to read. The reader fills a queue of block requests, and Serve
 * empties it at a set pace, so cancels can reach requests that still wait. The destructor stops
 * the acceptor first, then the connections, and closes the descriptors last.
 */
#include "support/peers/WirePeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <optional>

#include "base/FileSystem.h"
#include "support/Must.h"
#include "support/peers/WireProtocol.h"

namespace tovrel::inline support {
namespace {

// The comparison lets a cancel find its request: index, begin and length must all be equal.
struct BlockRequest {
    std::uint32_t index, begin, length;
    bool operator==(const BlockRequest&) const = default;
};

// False means that the connection ended or failed; callers treat both alike. A shutdown from
// another thread also ends the blocking recv, and the destructor counts on that.
bool ReadExactly(int connection, std::string& bytes, std::size_t size) {
    bytes.resize(size);
    for (std::size_t done = 0; done < size;) {
        const ssize_t count = ::recv(connection, bytes.data() + done, size - done, 0);
        if (count <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool WriteAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

BlockRequest RequestIn(std::string_view payload) {
    return {wire::NumberAt(payload, 0), wire::NumberAt(payload, 4), wire::NumberAt(payload, 8)};
}

}  // namespace

// The whole file is held in memory, so later changes on disk do not show. The acceptor starts
// last, because Accept uses the listening socket at once.
WirePeer::WirePeer(std::string file, int pieceSize, int port, const WirePeerOptions& options)
    : bytes_(Must(ReadFile(file))),
      pieceSize_(pieceSize),
      options_(options),
      listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int yes = 1;
    ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(static_cast<std::uint16_t>(port))};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), SOMAXCONN) != 0) {
        Abort(Error::System(errno, "listen").text());
    }
    acceptor_ = std::jthread([this] { Accept(); });
}

WirePeer::~WirePeer() {
    // Shutting the listener down wakes the acceptor from accept4. Once it is joined, no connection
    // can be added to the list that is walked next.
    stopping_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    acceptor_.join();
    {
        // The lock must be released before the threads are waited for: a reader that records a
        // cancel takes mutex_ too, and would otherwise block for good.
        const std::lock_guard lock(mutex_);
        for (const int connection : connections_) {
            ::shutdown(connection, SHUT_RDWR);
        }
    }
    threads_.clear();
    // Closed only now, when no thread uses them any more. Closed earlier, a number could be given
    // to another file while Serve still read from it.
    for (const int connection : connections_) {
        ::close(connection);
    }
}

std::set<int> WirePeer::CancelledPieces() const {
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

void WirePeer::Accept() {
    while (!stopping_) {
        const int connection = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            return;
        }
        // Listing the connection and starting its thread happen under one lock, and the listing
        // comes first, so the destructor finds each connection that is being served.
        const std::lock_guard lock(mutex_);
        connections_.push_back(connection);
        threads_.emplace_back([this, connection] { Serve(connection); });
    }
}

void WirePeer::Serve(int connection) {
    std::string handshake;
    // An encrypted handshake starts otherwise; the client then calls again in plain text.
    if (!ReadExactly(connection, handshake, wire::kHandshakeSize) || !handshake.starts_with(wire::kProtocol)) {
        ::shutdown(connection, SHUT_RDWR);
        return;
    }
    std::string answer(wire::kProtocol);
    answer += std::string(7, '\0') + wire::kFastExtension;
    // The client's own hash is sent back, so whichever torrent it names is answered with the bytes
    // of this file.
    answer += handshake.substr(wire::kInfoHashOffset, wire::kInfoHashSize);
    answer += "-TV0001-wirepeer0000";
    // The client is unchoked straight away, without having to say that it is interested.
    if (!WriteAll(connection, answer + wire::Framed(wire::HaveAll) + wire::Framed(wire::Unchoke))) {
        return;
    }

    // Requests are read on their own task, so that a cancel can overtake the blocks not yet sent.
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<BlockRequest> queue;
    bool closed = false;
    // Declared after the mutex, the queue and the flag that it captures, so it is joined before
    // they are destroyed. The shutdown at the end of Serve ends its recv, and with it the join.
    std::jthread reader([&] {
        std::string header;
        std::string payload;
        while (ReadExactly(connection, header, 4)) {
            const std::uint32_t size = wire::NumberAt(header, 0);
            if (size > wire::kMaxMessage || !ReadExactly(connection, payload, size)) {
                break;
            }
            if (size == 0) {
                continue;  // keep-alive
            }
            const std::lock_guard lock(mutex);
            if (payload[0] == wire::Request) {
                queue.push_back(RequestIn(std::string_view(payload).substr(1)));
            } else if (payload[0] == wire::Cancel) {
                const BlockRequest cancelled = RequestIn(std::string_view(payload).substr(1));
                // With any other setting the block is still sent after its cancel. The piece is
                // recorded in both cases.
                if (options_.onCancel == OnCancel::Forget) {
                    std::erase(queue, cancelled);
                }
                // Taken while the connection's own mutex is held. No code here takes the two in
                // the opposite order, which could deadlock.
                const std::lock_guard record(mutex_);
                cancelled_.insert(static_cast<int>(cancelled.index));
            }
            arrived.notify_one();
        }
        const std::lock_guard lock(mutex);
        closed = true;
        arrived.notify_one();
    });

    while (true) {
        std::optional<BlockRequest> next;
        {
            std::unique_lock lock(mutex);
            arrived.wait(lock, [&] { return closed || !queue.empty(); });
            // Tested before the queue, so requests still waiting are dropped once the client has
            // gone.
            if (closed) {
                break;
            }
        }
        // An upload rate of its own, during which a cancel may take back what is first in line.
        std::this_thread::sleep_for(options_.blockPause);
        {
            // The request is taken after the pause, not before it, so that a cancel can still
            // remove it. That may have left the queue empty, hence the second look.
            const std::lock_guard lock(mutex);
            if (queue.empty()) {
                continue;
            }
            next = queue.front();
            queue.pop_front();
        }
        // With pieces of 65536 bytes, index 2 and begin 16384 give 2 * 65536 + 16384 = 147456. The
        // cast comes before the multiplication, so large files do not overflow 32 bits.
        const std::size_t offset = static_cast<std::size_t>(next->index) * pieceSize_ + next->begin;
        std::string payload;
        wire::AppendNumber(payload, next->index);
        wire::AppendNumber(payload, next->begin);
        // At the end of the file substr returns just the bytes that are left, so the last block
        // may be shorter than asked for.
        payload += std::string_view(bytes_).substr(offset, next->length);
        if (!WriteAll(connection, wire::Framed(wire::Piece, payload))) {
            break;
        }
    }
    ::shutdown(connection, SHUT_RDWR);
}

}  // namespace tovrel::inline support
