#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include <libtorrent/torrent_handle.hpp>

#include "swarm/QueueTime.h"
#include "swarm/Refetch.h"
#include "swarm/RequestLimits.h"
#include "swarm/Torrent.h"
#include "swarm/UploadGate.h"

namespace tovrel::swarm {

/// Has the engine fetch what one torrent's readers want, and nothing else. For the client's task only.
///
/// The engine never forgets that it has a piece. So a piece that the cache has evicted is fetched again past the
/// engine, over the attempt's connections (`Refetch`). Only where that cannot check the piece, in a torrent without
/// version 1 hashes, does the download begin a new attempt: it removes the torrent from the engine and adds it again.
/// Each attempt starts out with no pieces as far as the engine knows, since readers take those that are cached without
/// asking it.
class Download {
public:
    /// `wake` has the client call `Update` soon. It must not wait.
    Download(lt::session& session, PieceCache& cache, Torrent& torrent, std::function<void()> wake)
        : session_(session), cache_(cache), torrent_(torrent), wake_(std::move(wake)) {}
    ~Download();

    /// Starts the download, or adds what a further open of the torrent knows.
    void Add(const Target& target);
    /// Ignores the alerts of other torrents and of earlier attempts.
    void Handle(const lt::alert& alert);
    /// Brings the engine in line with the readers, and the torrent's status up to date.
    void Update();
    /// Whether the engine is asked for pieces.
    bool Fetching() const;
    /// What this torrent's peers need of the engine's queue time, which all torrents share.
    int QueueSeconds() const;

private:
    /// One stay of the torrent in the engine.
    struct Attempt {
        lt::torrent_handle handle;
        /// Names its drafts in the piece cache.
        std::string key;
        TimePoint started = Clock::now();
        /// Priorities that are set any earlier are lost.
        bool ready = false;
        bool failed = false;
        /// Knows seeders, and will call none of them.
        bool stranded = false;
        Demand requested;
        /// Some piece is fetched again past the engine.
        bool refetching = false;
        std::set<int> received;
        std::int64_t downloaded = 0;
        QueueTime queueTime;
        std::shared_ptr<Refetch> refetch;
        std::shared_ptr<RequestLimits> limits;
        std::shared_ptr<UploadGate> gate;
    };

    template <typename Step>
    void Guarded(Step step);

    Result<void> BeginAttempt();
    void EndAttempt();
    bool NeedsNewAttempt(const Demand& demand) const;
    bool CanRefetch() const;
    void Request(const Demand& demand);
    Demand WithinWhatPeersTake(Demand demand) const;
    void Refetch(const Demand& demand);
    void TakeRefetched();
    void Survey();

    Result<void> Dispatch(const lt::alert& alert);
    Result<void> TakeMetadata();
    void PublishMetainfo();
    void TakePiece(int piece);
    void FailAttempt(Error error);

    lt::session& session_;
    PieceCache& cache_;
    Torrent& torrent_;
    const std::function<void()> wake_;

    /// Everything known of the torrent, kept for the next attempt.
    Target target_;
    std::vector<std::string> connectedPeers_;
    std::optional<Attempt> attempt_;
    std::int64_t downloadedEarlier_ = 0;
    TimePoint lastDemand_;
    TimePoint lastSurvey_;
};

}  // namespace tovrel::swarm
