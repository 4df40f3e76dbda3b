#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "base/Descriptor.h"

namespace tovrel::inline support {

/// What a seeder of our own does with a CANCEL. Both kinds send no REJECT, though they announce the fast extension,
/// which asks for one.
enum class OnCancel {
    /// Forgets the request, as Transmission does.
    Forget,
    /// Sends the block all the same.
    Ignore,
};

struct WirePeerOptions {
    OnCancel onCancel = OnCancel::Forget;
    /// The pause before each block, so that a cancel has requests to find.
    Duration blockPause = 10ms;
};

/// A seeder that speaks the plain BitTorrent wire protocol over TCP on 127.0.0.1, and nothing else: no encryption, no
/// metadata, no µTP. It has every piece of one file and serves whoever connects, for whatever torrent.
class WirePeer {
public:
    WirePeer(std::string file, int pieceSize, int port, const WirePeerOptions& options = {});
    ~WirePeer();

    /// The pieces of which some request was cancelled, on any connection.
    std::set<int> CancelledPieces() const;

private:
    void Accept();
    void Serve(int connection);

    const std::string bytes_;
    const int pieceSize_;
    const WirePeerOptions options_;
    Descriptor listener_;
    std::atomic<bool> stopping_ = false;
    mutable std::mutex mutex_;
    std::vector<int> connections_;
    std::set<int> cancelled_;
    std::vector<std::jthread> threads_;
    std::jthread acceptor_;
};

}  // namespace tovrel::inline support
