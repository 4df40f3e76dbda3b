/*
 * Turns a magnet link or the path of a .torrent file into an open source. Open resolves the text
 * to a target, adding metainfo and peers saved earlier, takes a lease that keeps the torrent in
 * the client, and waits for the metainfo. It then saves the metainfo under the names a later link
 * may use and moves the lease into the FS. A failure on the way destroys the lease and so releases
 * it.
 */
#include "swarm/Manager.h"

#include <algorithm>

#include <fmt/core.h>

#include "base/AtomicFile.h"
#include "base/Path.h"
#include "base/Text.h"
#include "swarm/Registry.h"

namespace tovrel::swarm {
namespace {

constexpr std::int64_t kMaxReadAhead = 8 * kMiB;
/// Many readers must fit into the cache side by side.
constexpr std::int64_t kReadAheadsPerCache = 16;
constexpr Duration kWaitingReport = 1s;

std::string MetainfoPath(const std::string& folder, const InfoHash& hash) {
    return path::Join(folder, hash.Hex() + ".torrent");
}

/// Where the metainfo is saved: a hybrid torrent's is found under either hash, since a link may name only one.
std::vector<std::string> MetainfoPaths(const std::string& folder, const InfoHash& hash) {
    std::vector<std::string> paths{MetainfoPath(folder, hash)};
    // Hex() prefers v1, so the first path of a hybrid has the v1 name. Leaving v1 out here gives
    // the v2 name, made of that hash's first 20 bytes.
    if (!hash.v1.empty() && !hash.v2.empty()) {
        paths.push_back(MetainfoPath(folder, {.v2 = hash.v2}));
    }
    return paths;
}

std::string PeersPath(const std::string& folder, const InfoHash& hash) {
    return path::Join(folder, hash.Hex() + ".peers.json");
}

/// Null unless this very torrent was opened before.
std::shared_ptr<const Metainfo> SavedMetainfo(const std::string& folder, const Magnet& link) {
    const auto saved = Metainfo::Load(MetainfoPath(folder, link.hash));
    // The file name holds only part of a v2 hash, so the loaded hash is compared in full. A file
    // that cannot be loaded counts as not saved, and the metainfo is then awaited from the
    // torrent.
    return saved && (*saved)->hash().NamesSameTorrent(link.hash) ? (*saved)->With(link).value_or(nullptr) : nullptr;
}

Result<Target> Resolve(const std::string& metadataFolder, std::string_view text) {
    Target target;
    if (IsMagnet(text)) {
        TRY_ASSIGN(target.link, ParseMagnet(text));
        target.metainfo = SavedMetainfo(metadataFolder, target.link);
    } else {
        TRY_ASSIGN(target.metainfo, Metainfo::Load(std::string(text)));
        target.link.hash = target.metainfo->hash();
    }
    // Saved under the name of the whole metainfo, which a link with one of a hybrid's hashes lacks.
    const auto savedPeers =
        ReadPeersFile(PeersPath(metadataFolder, target.metainfo ? target.metainfo->hash() : target.link.hash));
    target.link.peers.insert(target.link.peers.end(), savedPeers.begin(), savedPeers.end());
    return target;
}

/// Waits for the metadata, and tells how the wait goes.
Result<Metainfo::Pointer> AwaitMetainfo(const Context& context, Torrent& torrent, const Manager::Waiting& waiting) {
    while (true) {
        const CancelScope beat(context, kWaitingReport);
        auto metainfo = torrent.AwaitMetainfo(beat.context());
        // The beat ends after a second or with the caller's context. A failure while it still runs
        // is the torrent's own and is returned at once; otherwise the code below tells a plain
        // beat from the end of the wait.
        if (metainfo || !beat.context().Done()) {
            return metainfo;
        }
        const Status status = torrent.status();
        if (context.Done()) {
            // Cancellation is passed on as it is; only a deadline gets the message with the peer
            // counts.
            if (!context.Err().Is(ErrorKind::DeadlineExceeded)) {
                return Fail(context.Err());
            }
            return Fail(
                fmt::format("no peer sent the torrent's metadata ({} found, {} connected)", status.found, status.peers),
                ErrorKind::DeadlineExceeded);
        }
        if (waiting) {
            waiting(status);
        }
    }
}

}  // namespace

// The read-ahead is a sixteenth of the capacity, held between 1 byte and 8 MiB: a capacity of 64
// MiB gives 4 MiB, while the default 2 GiB would give 128 MiB and is cut to 8.
Manager::Manager(std::string root, std::int64_t capacity)
    : metadataFolder_(path::Join(root, "metadata")),
      readAhead_(std::clamp<std::int64_t>(capacity / kReadAheadsPerCache, 1, kMaxReadAhead)),
      registry_(std::make_shared<Registry>(path::Join(root, "pieces"), metadataFolder_, capacity)) {}

Manager::~Manager() {
    Close();
}

Result<std::shared_ptr<FS>> Manager::Open(const Context& context, std::string_view text, const Waiting& waiting) {
    TRY(context.Check());
    TRY_ASSIGN(Target target, Resolve(metadataFolder_, TrimSpace(text)));
    TRY_ASSIGN(Lease lease, registry_->Acquire(std::move(target)));
    TRY_ASSIGN(const auto metainfo, AwaitMetainfo(context, *lease.torrent(), waiting));
    for (const std::string& path : MetainfoPaths(metadataFolder_, metainfo->hash())) {
        TRY(WriteFileAtomically(path, metainfo->bytes(), Durability::Cache, ".torrent-"));
    }
    return std::make_shared<FS>(std::move(lease), metainfo, PeersPath(metadataFolder_, metainfo->hash()), readAhead_);
}

void Manager::Close() {
    registry_->Close();
}

}  // namespace tovrel::swarm
