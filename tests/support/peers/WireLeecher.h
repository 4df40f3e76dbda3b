#pragma once

#include <set>
#include <string>
#include <string_view>

#include "base/Context.h"
#include "base/Descriptor.h"

namespace tovrel::inline support {

/// What a client sent a `WireLeecher` besides the blocks that it waited for.
struct WireTally {
    int rejects = 0;
    /// Messages of the extension protocol, which the leecher never announces.
    int extended = 0;
    /// The pieces of blocks that came while it waited for others.
    std::set<int> otherBlocks;
};

/// A peer with nothing, which calls a client and asks it for blocks over the plain BitTorrent wire protocol on TCP: no
/// encryption, no extension protocol, no µTP. Not thread-safe.
class WireLeecher {
public:
    /// Calls 127.0.0.1:`port` from `from`, another address on loopback (a client takes one connection from each
    /// address), and handshakes for the torrent whose version 1 hash is the 20 bytes of `infoHash`, announcing the fast
    /// extension or not.
    static Result<WireLeecher> Connect(const Context& context, const std::string& from, int port,
                                       std::string_view infoHash, bool fast);

    /// Says that it is interested, and waits to be unchoked.
    Result<void> AwaitUnchoke(const Context& context);
    Result<void> Request(int piece, int begin, int length);
    /// Waits for that block and returns its bytes. Fails when the client hangs up or chokes it meanwhile.
    Result<std::string> AwaitBlock(const Context& context, int piece, int begin);

    const WireTally& tally() const { return tally_; }

private:
    explicit WireLeecher(Descriptor connection) : connection_(std::move(connection)) {}

    Result<void> Send(std::string_view bytes);
    Result<std::string> Receive(const Context& context, std::size_t size);
    /// The next message that is not a keep-alive: its kind and its body.
    Result<std::string> NextMessage(const Context& context);

    Descriptor connection_;
    WireTally tally_;
};

}  // namespace tovrel::inline support
