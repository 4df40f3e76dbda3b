#pragma once

#include <functional>
#include <map>
#include <memory>

#include <libtorrent/fwd.hpp>

#include "base/Queue.h"
#include "base/TaskGroup.h"
#include "swarm/QueueTime.h"
#include "swarm/Torrent.h"

namespace tovrel::swarm {

class Download;
class NodeLookup;

/// Owns the BitTorrent engine, and the one task that talks to it. The calls only queue work for that task, and are
/// thread-safe. Destroying a client can take seconds.
class Client {
public:
    static Result<std::unique_ptr<Client>> Start(std::shared_ptr<PieceCache> cache);

    Client(std::unique_ptr<lt::session> session, std::shared_ptr<PieceCache> cache);
    ~Client();

    std::shared_ptr<Torrent> NewTorrent(InfoHash hash) const;
    /// Starts the torrent's download, or tells it what else the target knows. A failure closes the torrent.
    void Add(std::shared_ptr<Torrent> torrent, Target target);
    void Remove(std::shared_ptr<Torrent> torrent);

private:
    using Job = std::function<void()>;

    Job Waker() const;
    void Run();
    void RunJobs();
    void DispatchAlerts();
    void StartDhtWhenBootstrapped();
    void FitTick();
    void FitQueueTime();

    const std::shared_ptr<PieceCache> cache_;
    /// Shared with the torrents, which may outlive the client.
    const std::shared_ptr<Queue<Job>> jobs_ = std::make_shared<Queue<Job>>();
    const std::unique_ptr<lt::session> session_;
    const std::unique_ptr<NodeLookup> bootstrap_;
    bool dhtStarted_ = false;
    const TimePoint started_ = Clock::now();
    int tickMilliseconds_ = 0;
    int queueSeconds_ = QueueTime::kUsual;
    std::map<std::shared_ptr<Torrent>, std::unique_ptr<Download>> downloads_;
    TaskGroup task_;
};

}  // namespace tovrel::swarm
