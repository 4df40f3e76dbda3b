#include "swarm/UploadGate.h"

#include <libtorrent/bdecode.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/peer_request.hpp>

#include "swarm/WireMessages.h"

namespace tovrel::swarm {
namespace {

constexpr std::ptrdiff_t kReservedBytes = 8;
/// In the last reserved byte of the handshake.
constexpr char kFastExtension = 0x04;

}  // namespace

/// One connection of the torrent. The engine calls it on its network thread only.
class UploadGate::Peer final : public lt::peer_plugin {
public:
    Peer(std::weak_ptr<UploadGate> gate, lt::peer_connection_handle connection)
        : gate_(std::move(gate)), connection_(std::move(connection)) {}

    bool on_handshake(lt::span<const char> reserved) override {
        fast_ = reserved.size() >= kReservedBytes && (reserved[kReservedBytes - 1] & kFastExtension) != 0;
        return true;
    }

    bool on_extension_handshake(const lt::bdecode_node& handshake) override {
        const lt::bdecode_node messages = handshake.dict_find_dict("m");
        const std::int64_t id = messages ? messages.dict_find_int_value("lt_donthave", 0) : 0;
        dontHave_ = id > 0 && id < 256 ? static_cast<int>(id) : 0;
        return true;
    }

    bool on_request(const lt::peer_request& request) override {
        const auto gate = gate_.lock();
        if (!gate || gate->Holds(static_cast<int>(request.piece))) {
            return false;
        }
        // A peer without the fast extension expects no answer, as when it is choked, and asks someone else in time.
        std::string messages;
        if (dontHave_ != 0) {
            AppendExtendedNumber(messages, dontHave_, static_cast<int>(request.piece));
        }
        if (fast_) {
            AppendBlockMessage(messages, WireMessage::Reject, static_cast<int>(request.piece), request.start,
                               request.length);
        }
        if (!messages.empty()) {
            connection_.send_buffer(messages.data(), static_cast<int>(messages.size()));
        }
        return true;
    }

private:
    const std::weak_ptr<UploadGate> gate_;
    lt::peer_connection_handle connection_;
    bool fast_ = false;
    /// The peer's number for DONT_HAVE, or 0 when it has none.
    int dontHave_ = 0;
};

TorrentExtension UploadGate::Extension() {
    return ForEachPeer([weak = weak_from_this()](const lt::peer_connection_handle& connection) {
        return std::make_shared<Peer>(weak, connection);
    });
}

void UploadGate::Name(std::string torrent) {
    const std::lock_guard lock(mutex_);
    torrent_ = std::move(torrent);
}

bool UploadGate::Holds(int piece) const {
    std::string torrent;
    {
        const std::lock_guard lock(mutex_);
        torrent = torrent_;
    }
    // The engine reads the draft first: a piece that has passed its hash may not be in the cache yet.
    return torrent.empty() || cache_.ContainsDraft({.owner = attempt_, .index = piece}) ||
           cache_.Contains({.owner = torrent, .index = piece});
}

}  // namespace tovrel::swarm
