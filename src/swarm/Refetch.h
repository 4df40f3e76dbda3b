#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <libtorrent/extensions.hpp>

#include <libtorrent/io_context.hpp>
#include "swarm/PeerExtension.h"

#include "base/Clock.h"

namespace tovrel::swarm {

/// Fetches again, over the connections that a torrent already has, pieces that the engine holds for had though the
/// cache has let them go. The engine cannot be told to forget a piece short of dropping the torrent, and a new
/// connection waits on many peers for their next round of unchoking, some ten seconds. So this asks peers for such
/// pieces itself, in the protocol's own messages, and takes their blocks before the engine would turn them away.
///
/// `Want` and `TakeFinished` are for the client's task; `Extension` goes to the engine, which calls it on its network
/// thread. Thread-safe. The bytes it hands over have not been checked against the piece's hash.
class Refetch : public std::enable_shared_from_this<Refetch> {
public:
    struct Piece {
        int index = 0;
        std::string bytes;
    };

    /// `onFinished` is called, on the network thread, when a piece is complete or `unserved` turns true. It must not
    /// wait.
    Refetch(lt::io_context& network, std::function<void()> onFinished)
        : network_(network), onFinished_(std::move(onFinished)) {}

    /// The engine's torrent extension. Give it to the torrent before its first connection.
    TorrentExtension Extension();

    /// Replaces the pieces to fetch, the most urgent first, each with its size. Pieces under way are finished all the
    /// same, since cancelling requests holds some peers up.
    void Want(const std::vector<std::pair<int, int>>& pieces);
    std::vector<Piece> TakeFinished();
    /// Whether some piece under way has no connected peer that could send it. The engine calls no peers for a torrent
    /// that has all it wants, so they will not come by themselves.
    bool unserved() const;
    /// The bytes of payload received so far.
    std::int64_t received() const;

private:
    class Peer;

    struct Block {
        /// The peer that has been asked for it, if any.
        Peer* asked = nullptr;
        bool arrived = false;
    };

    struct Loading {
        std::string bytes;
        std::vector<Block> blocks;
        int missing = 0;
        /// Blocks asked for and not yet arrived.
        int asked = 0;
        /// When a block last arrived, or the first was asked for.
        TimePoint progress = Clock::now();
    };

    // For the network thread.

    void Join(const std::shared_ptr<Peer>& peer);
    void Leave(Peer* peer);
    /// Hands out requests to peers.
    void Pump();
    /// The peer's requests go to others.
    void Forget(Peer* peer);
    void ForgetLocked(Peer* peer);
    void ForgetStalled(Peer* peer, TimePoint now);
    /// Whether the block was one that this fetches.
    bool Receive(int piece, int start, lt::span<const char> bytes);
    bool Rejected(Peer* peer, int piece, int start);
    bool ServedLocked(int piece) const;
    /// An unchoked peer first, then the one asked for the least.
    std::shared_ptr<Peer> PickLocked(int piece);

    lt::io_context& network_;
    const std::function<void()> onFinished_;

    mutable std::mutex mutex_;
    /// What is wanted and not yet under way, the most urgent first.
    std::vector<std::pair<int, int>> waiting_;
    std::map<int, Loading> loading_;
    std::vector<Piece> finished_;
    std::vector<std::weak_ptr<Peer>> peers_;
    bool unserved_ = false;
    std::int64_t received_ = 0;
};

}  // namespace tovrel::swarm
