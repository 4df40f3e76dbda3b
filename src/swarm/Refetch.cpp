/*
 * Want queues pieces and posts Pump, which moves them into loading_, splits them into blocks and
 * writes requests straight to the peers' connections. The plugin on each connection feeds blocks
 * to Receive and refusals to Rejected, then posts another Pump. A piece with no block missing
 * moves to finished_, where it stays until TakeFinished. One mutex guards the shared state;
 * functions ending in Locked expect it held, and both the callback and the sending happen after it
 * is released.
 */
#include "swarm/Refetch.h"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/peer_request.hpp>

#include "swarm/WireMessages.h"

namespace tovrel::swarm {
namespace {

// Blocks start at multiples of this, and only a piece's last block may be shorter.
constexpr int kBlockSize = 16 * 1024;
/// Enough to keep a far peer busy, and well within the queue that peers allow.
constexpr int kMostAskedOfOnePeer = 128;
// Bounds the pieces held in memory while they load. The rest stay in waiting_, where Want can
// still drop or reorder them.
constexpr std::size_t kMostUnderWay = 16;
/// A peer that sends nothing of what it was asked for in this time has its requests handed to others.
constexpr auto kStall = 4s;

}  // namespace

/// One connection of the torrent. Its fields other than the handle are guarded by the refetch's mutex.
class Refetch::Peer final : public lt::peer_plugin {
public:
    Peer(std::weak_ptr<Refetch> refetch, lt::peer_connection_handle connection)
        : refetch_(std::move(refetch)), connection_(std::move(connection)) {}

    lt::peer_connection_handle& connection() { return connection_; }

    // True tells the engine that the block has been dealt with, so it does not process it too;
    // false leaves the block to the engine.
    bool on_piece(const lt::peer_request& request, lt::span<const char> bytes) override {
        const auto refetch = refetch_.lock();
        const bool ours = refetch && refetch->Receive(static_cast<int>(request.piece), request.start, bytes);
        if (ours) {
            Later();
        }
        return ours;
    }

    bool on_reject(const lt::peer_request& request) override {
        const auto refetch = refetch_.lock();
        const bool ours = refetch && refetch->Rejected(this, static_cast<int>(request.piece), request.start);
        if (ours) {
            Later();
        }
        return ours;
    }

    bool on_choke() override {
        // Unless it sends a reject for each, a peer that chokes drops every request.
        if (const auto refetch = refetch_.lock()) {
            // No pump follows here: the freed blocks are handed out at the next one, which a tick
            // brings at the latest.
            refetch->Forget(this);
        }
        return false;
    }

    bool on_unchoke() override {
        Later();
        return false;
    }

    void on_disconnect(const lt::error_code&) override {
        if (const auto refetch = refetch_.lock()) {
            refetch->Leave(this);
            Later();
        }
    }

    void tick() override {
        if (const auto refetch = refetch_.lock()) {
            refetch->ForgetStalled(this, Clock::now());
            Later();
        }
    }

    /// Pumps once the engine is done with what it is handling now.
    void Later() {
        if (const auto refetch = refetch_.lock()) {
            // Posted, not called, and with a weak pointer, so a queued pump does not keep the
            // refetch alive.
            boost::asio::post(refetch->network_, [weak = refetch_] {
                if (const auto refetch = weak.lock()) {
                    refetch->Pump();
                }
            });
        }
    }

    // Blocks asked of this peer and still outstanding, over all pieces. It must match the number
    // of blocks whose `asked` points here, or PickLocked misjudges the peer's load.
    int asked = 0;
    /// Whether it was told that this side is interested in its pieces, when the engine was not.
    bool toldInterested = false;

private:
    // Weak because the engine holds this plugin and may keep it longer than the refetch lives; the
    // callbacks then do nothing of their own.
    const std::weak_ptr<Refetch> refetch_;
    lt::peer_connection_handle connection_;
};

TorrentExtension Refetch::Extension() {
    return ForEachPeer(
        [weak = weak_from_this()](const lt::peer_connection_handle& connection) -> std::shared_ptr<lt::peer_plugin> {
            const auto refetch = weak.lock();
            if (!refetch) {
                return nullptr;
            }
            // The engine owns the peer; peers_ keeps only a weak pointer to it.
            auto peer = std::make_shared<Peer>(weak, connection);
            refetch->Join(peer);
            return peer;
        });
}

void Refetch::Want(const std::vector<std::pair<int, int>>& pieces) {
    {
        const std::lock_guard lock(mutex_);
        if (pieces == waiting_) {
            return;
        }
        waiting_.clear();
        const auto finished = [this](int index) {
            return std::ranges::any_of(finished_, [index](const Piece& piece) { return piece.index == index; });
        };
        for (const auto& piece : pieces) {
            // A piece that is loading, or finished but not yet taken, is not queued again: of 5, 6
            // and 7, with 5 loading and 6 finished, only 7 is queued.
            if (!loading_.contains(piece.first) && !finished(piece.first)) {
                waiting_.push_back(piece);
            }
        }
    }
    boost::asio::post(network_, [weak = weak_from_this()] {
        if (const auto refetch = weak.lock()) {
            refetch->Pump();
        }
    });
}

// Hands each finished piece out once. From then on Want accepts its index again, so a piece whose
// bytes turn out bad can be fetched anew.
std::vector<Refetch::Piece> Refetch::TakeFinished() {
    const std::lock_guard lock(mutex_);
    return std::exchange(finished_, {});
}

bool Refetch::unserved() const {
    const std::lock_guard lock(mutex_);
    return unserved_;
}

std::int64_t Refetch::received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

void Refetch::Join(const std::shared_ptr<Peer>& peer) {
    const std::lock_guard lock(mutex_);
    peers_.push_back(peer);
}

void Refetch::Leave(Peer* peer) {
    // Comes before the lock below, since Forget takes the same mutex, which is not recursive.
    Forget(peer);
    const std::lock_guard lock(mutex_);
    std::erase_if(peers_, [peer](const std::weak_ptr<Peer>& other) {
        const auto held = other.lock();
        return !held || held.get() == peer;
    });
}

void Refetch::Forget(Peer* peer) {
    const std::lock_guard lock(mutex_);
    ForgetLocked(peer);
}

// Must run before the peer is destroyed, because blocks point to it with bare pointers that
// Receive follows. It lowers each piece's count along with the peer's, so that the two stay in
// step.
void Refetch::ForgetLocked(Peer* peer) {
    for (auto& [index, piece] : loading_) {
        for (Block& block : piece.blocks) {
            if (block.asked == peer) {
                block.asked = nullptr;
                --piece.asked;
            }
        }
    }
    peer->asked = 0;
}

void Refetch::ForgetStalled(Peer* peer, TimePoint now) {
    const std::lock_guard lock(mutex_);
    for (const auto& [index, piece] : loading_) {
        const bool waitsOnPeer =
            std::ranges::any_of(piece.blocks, [peer](const Block& block) { return block.asked == peer; });
        // Progress belongs to the piece, not the peer: a block of it from anyone restarts the four
        // seconds. Once they run out, the peer loses its requests for all pieces, not just this
        // one.
        if (waitsOnPeer && now - piece.progress >= kStall) {
            ForgetLocked(peer);
            return;
        }
    }
}

// Matches a block by its place, not by its sender, so one that comes late from a peer whose
// request was handed on still counts.
bool Refetch::Receive(int index, int start, lt::span<const char> bytes) {
    bool finished = false;
    {
        const std::lock_guard lock(mutex_);
        const auto loading = loading_.find(index);
        if (loading == loading_.end()) {
            return false;
        }
        Loading& piece = loading->second;
        const auto number = static_cast<std::size_t>(start / kBlockSize);
        // The length must be exact: a piece of 40000 bytes has blocks of 16384, 16384 and 7232, so
        // a block at 32768 is number 2 and must bring 7232 bytes.
        if (start % kBlockSize != 0 || number >= piece.blocks.size() ||
            std::ssize(bytes) != std::min<std::int64_t>(kBlockSize, std::ssize(piece.bytes) - start)) {
            return false;
        }
        Block& block = piece.blocks[number];
        if (block.arrived) {
            // A duplicate is swallowed: it changes no count and does not reach the engine.
            return true;
        }
        // Relieves the peer that was asked, which need not be the one that sent the block.
        if (block.asked) {
            --block.asked->asked;
            --piece.asked;
        }
        std::ranges::copy(bytes, piece.bytes.begin() + start);
        block = {.arrived = true};
        piece.progress = Clock::now();
        received_ += std::ssize(bytes);
        if (--piece.missing == 0) {
            finished_.push_back({.index = index, .bytes = std::move(piece.bytes)});
            loading_.erase(loading);
            finished = true;
        }
    }
    // Called without the lock, so that the callback may call TakeFinished or Want.
    if (finished) {
        onFinished_();
    }
    return true;
}

bool Refetch::Rejected(Peer* peer, int index, int start) {
    const std::lock_guard lock(mutex_);
    const auto loading = loading_.find(index);
    const auto number = static_cast<std::size_t>(start / kBlockSize);
    if (loading == loading_.end() || number >= loading->second.blocks.size()) {
        return false;
    }
    Block& block = loading->second.blocks[number];
    // The block may have gone to another peer since; then the counts stay as they are, but the
    // reject is still kept from the engine.
    if (block.asked == peer) {
        block.asked = nullptr;
        --peer->asked;
        --loading->second.asked;
    }
    return true;
}

bool Refetch::ServedLocked(int piece) const {
    return std::ranges::any_of(peers_, [piece](const std::weak_ptr<Peer>& weak) {
        const auto peer = weak.lock();
        if (!peer || peer->connection().is_disconnecting()) {
            return false;
        }
        // A peer in its handshake has not yet said what it has, so it counts as a possible source.
        // So does one that chokes, as it may unchoke.
        return peer->connection().in_handshake() || peer->connection().has_piece(lt::piece_index_t(piece));
    });
}

// Returns null when no peer has the piece and room for a request. An unchoked peer with 100
// requests beats a choked one with none; of two unchoked peers with 40 and 12, the second wins. A
// choked peer can still be the answer, which lets Pump tell it of our interest.
std::shared_ptr<Refetch::Peer> Refetch::PickLocked(int piece) {
    std::shared_ptr<Peer> best;
    for (const auto& weak : peers_) {
        const auto peer = weak.lock();
        if (!peer) {
            continue;
        }
        const lt::peer_connection_handle& connection = peer->connection();
        if (connection.is_disconnecting() || connection.in_handshake() ||
            !connection.has_piece(lt::piece_index_t(piece)) || peer->asked >= kMostAskedOfOnePeer) {
            continue;
        }
        if (!best || (best->connection().has_peer_choked() && !connection.has_peer_choked()) ||
            (best->connection().has_peer_choked() == connection.has_peer_choked() && peer->asked < best->asked)) {
            best = peer;
        }
    }
    return best;
}

void Refetch::Pump() {
    std::vector<std::pair<std::shared_ptr<Peer>, std::string>> sends;
    bool wake = false;
    // The reference holds only until the next call, which may grow the vector and move its
    // strings.
    const auto messagesOf = [&](const std::shared_ptr<Peer>& peer) -> std::string& {
        for (auto& [other, messages] : sends) {
            if (other == peer) {
                return messages;
            }
        }
        return sends.emplace_back(peer, std::string()).second;
    };
    {
        const std::lock_guard lock(mutex_);
        while (loading_.size() < kMostUnderWay && !waiting_.empty()) {
            const auto [index, size] = waiting_.front();
            waiting_.erase(waiting_.begin());
            // Rounds up, so 40000 bytes make 3 blocks.
            const auto count = (size + kBlockSize - 1) / kBlockSize;
            loading_.emplace(
                index,
                Loading{.bytes = std::string(size, '\0'), .blocks = std::vector<Block>(count), .missing = count});
        }
        // Goes by piece index, as the map is sorted; urgency only decides which pieces enter
        // loading_ first.
        for (auto& [index, piece] : loading_) {
            for (std::size_t number = 0; number < piece.blocks.size(); ++number) {
                Block& block = piece.blocks[number];
                if (block.arrived || block.asked) {
                    continue;
                }
                const auto peer = PickLocked(index);
                if (!peer) {
                    // The piece's other blocks would find the same peers, so go on to the next
                    // piece.
                    break;
                }
                lt::peer_connection_handle& connection = peer->connection();
                // A peer normally unchokes only those who say they are interested, so this goes
                // out even while it chokes, and once per peer.
                if (!connection.is_interesting() && !peer->toldInterested) {
                    AppendMessage(messagesOf(peer), WireMessage::Interested);
                    peer->toldInterested = true;
                }
                if (connection.has_peer_choked()) {
                    break;  // Until it unchokes.
                }
                const int start = static_cast<int>(number) * kBlockSize;
                AppendBlockMessage(messagesOf(peer), WireMessage::Request, index, start,
                                   std::min<int>(kBlockSize, static_cast<int>(piece.bytes.size()) - start));
                // Starts the stall clock with the first request. A piece that had waited ten
                // seconds for a peer would otherwise count as stalled at the next tick.
                if (piece.asked == 0) {
                    piece.progress = Clock::now();
                }
                block.asked = peer.get();
                ++peer->asked;
                ++piece.asked;
            }
        }
        const bool unserved =
            std::ranges::any_of(loading_, [this](const auto& piece) { return !ServedLocked(piece.first); });
        // Wakes the client only when the state turns true, not at every pump while it lasts.
        if (unserved && !unserved_) {
            wake = true;
        }
        unserved_ = unserved;
        if (loading_.empty() && waiting_.empty()) {
            // The engine believes that it never said so, and would not take it back.
            for (const auto& weak : peers_) {
                if (const auto peer = weak.lock(); peer && peer->toldInterested) {
                    peer->toldInterested = false;
                    // If the engine has become interested by itself meanwhile, the peer must go on
                    // believing so.
                    if (!peer->connection().is_interesting()) {
                        AppendMessage(messagesOf(peer), WireMessage::NotInterested);
                    }
                }
            }
        }
    }
    if (wake) {
        onFinished_();
    }
    for (auto& [peer, messages] : sends) {
        // What was meant for a peer that is disconnecting is dropped; Leave frees its blocks for
        // others.
        if (!peer->connection().is_disconnecting()) {
            peer->connection().send_buffer(messages.data(), static_cast<int>(messages.size()));
        }
    }
}

}  // namespace tovrel::swarm
