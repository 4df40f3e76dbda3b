#include "swarm/Client.h"

#include <algorithm>

#include <libtorrent/ip_filter.hpp>
#include <libtorrent/session.hpp>

#include "swarm/Download.h"
#include "swarm/NodeLookup.h"
#include "swarm/PieceStorage.h"

namespace tovrel::swarm {
namespace {

constexpr int kUploadBytesPerSecond = kMiB;
constexpr int kNewConnectionsPerSecond = 32;
constexpr int kFirstConnectionsPerTorrent = 16;
/// µTP resends a datagram that the system dropped only after a timeout of a second or so. A fast peer fills the
/// system's default buffer while the network thread is busy with the disk's replies.
constexpr int kReceiveBufferBytes = 4 * kMiB;
/// The longest that the downloads go without being looked after.
constexpr auto kTick = 250ms;
/// How often the engine hands out upload allowance to its peers. Every byte sent needs some, even a request for data,
/// and what a peer has to send waits for the next hand-out once its allowance is spent: a torrent that fetches would
/// ask each peer for more only that often, which holds a peer far away to a fraction of its rate while its queue of
/// requests grows. So while some torrent fetches, and in a new session, which has none saved up, it is handed out
/// often.
constexpr int kAllowanceMilliseconds = 100;
constexpr int kFetchingAllowanceMilliseconds = 5;
constexpr auto kSavingUp = 2s;
/// The engine calls every peer over µTP first and tries TCP only once that call has gone unanswered for this long.
/// Peers with µTP off never answer it. The TCP call then waits for the engine's next round of calls, which come a
/// second apart from the first: a time-out of a second just misses the first round and costs two seconds, and one of
/// half a second lands in the middle of it whatever the load.
constexpr int kUtpConnectMilliseconds = 500;

lt::settings_pack Settings() {
    using Key = lt::settings_pack;
    lt::settings_pack settings;
    settings.set_str(Key::listen_interfaces, "0.0.0.0:0,[::]:0");
    settings.set_bool(Key::enable_upnp, false);
    settings.set_bool(Key::enable_natpmp, false);
    settings.set_int(Key::upload_rate_limit, kUploadBytesPerSecond);
    settings.set_int(Key::tick_interval, kFetchingAllowanceMilliseconds);
    // The limit is on what the client sends. The engine would also charge it with its guess at the packet headers of
    // all traffic, the acknowledgements of what arrives among them, and a fast download would then use up the
    // allowance that its own requests need: it stalls for seconds at a time.
    settings.set_bool(Key::rate_limit_ip_overhead, false);
    settings.set_int(Key::connection_speed, kNewConnectionsPerSecond);
    settings.set_int(Key::torrent_connect_boost, kFirstConnectionsPerTorrent);
    settings.set_int(Key::utp_connect_timeout, kUtpConnectMilliseconds);
    settings.set_int(Key::max_metadata_size, Metainfo::kMaxSize);
    settings.set_int(Key::recv_socket_buffer_size, kReceiveBufferBytes);
    // The DHT starts once its bootstrap nodes have been looked up (`Client::Run`).
    settings.set_bool(Key::enable_dht, false);
    settings.set_str(Key::dht_bootstrap_nodes, "");
    // Taking leave of a tracker that does not answer would hold up quitting.
    settings.set_int(Key::stop_tracker_timeout, 1);

    // Between two reads a torrent wants nothing and looks finished. It has to keep its seeders all the same, and get
    // them back quickly. The short pauses use up a peer's chances sooner, so it is given more of them.
    settings.set_bool(Key::close_redundant_connections, false);
    settings.set_int(Key::min_reconnect_time, 1);
    settings.set_int(Key::max_failcount, 20);

    // A piece reaches its readers only through its alert, so none may be dropped.
    settings.set_int(Key::alert_queue_size, 1'000'000);
    settings.set_int(Key::alert_mask,
                     lt::alert_category::error | lt::alert_category::status | lt::alert_category::piece_progress);
    return settings;
}

/// The engine would exempt peers on the local network from the upload limit.
void LimitEveryPeer(lt::session& session) {
    const auto limited = 1u << static_cast<std::uint32_t>(lt::session::global_peer_class_id);
    lt::ip_filter classes;
    classes.add_rule(lt::address_v4::any(), lt::address_v4::broadcast(), limited);
    classes.add_rule(lt::address_v6::any(), lt::make_address("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"), limited);
    session.set_peer_class_filter(classes);
}

}  // namespace

Result<std::unique_ptr<Client>> Client::Start(std::shared_ptr<PieceCache> cache) {
    lt::session_params parameters(Settings());
    parameters.disk_io_constructor = [cache](lt::io_context& network, const lt::settings_interface&, lt::counters&) {
        return MakePieceStorage(network, cache);
    };
    try {
        auto session = std::make_unique<lt::session>(std::move(parameters));
        LimitEveryPeer(*session);
        return std::make_unique<Client>(std::move(session), std::move(cache));
    } catch (const std::exception& failure) {
        return Fail(failure.what());
    }
}

Client::Client(std::unique_ptr<lt::session> session, std::shared_ptr<PieceCache> cache)
    : cache_(std::move(cache)),
      session_(std::move(session)),
      bootstrap_(std::make_unique<NodeLookup>(lt::default_settings().get_str(lt::settings_pack::dht_bootstrap_nodes))) {
    session_->set_alert_notify(Waker());
    task_.Spawn([this] { Run(); });
}

Client::~Client() {
    jobs_->Close();
    task_.Cancel();
    task_.Wait();
    // A job that never ran holds its torrent, which holds the queue.
    while (jobs_->TryPop()) {
    }
}

std::shared_ptr<Torrent> Client::NewTorrent(InfoHash hash) const {
    return std::make_shared<Torrent>(std::move(hash), cache_, Waker());
}

void Client::Add(std::shared_ptr<Torrent> torrent, Target target) {
    jobs_->TryPush([this, torrent = std::move(torrent), target = std::move(target)] {
        std::unique_ptr<Download>& download = downloads_[torrent];
        if (!download) {
            download = std::make_unique<Download>(*session_, *cache_, *torrent, Waker());
        }
        download->Add(target);
    });
}

void Client::Remove(std::shared_ptr<Torrent> torrent) {
    jobs_->TryPush([this, torrent = std::move(torrent)] { downloads_.erase(torrent); });
}

/// The engine would look the nodes up itself, and could then not end until the look-up did.
void Client::StartDhtWhenBootstrapped() {
    if (dhtStarted_) {
        return;
    }
    if (const auto nodes = bootstrap_->Nodes()) {
        lt::settings_pack settings;
        settings.set_str(lt::settings_pack::dht_bootstrap_nodes, *nodes);
        settings.set_bool(lt::settings_pack::enable_dht, true);
        session_->apply_settings(std::move(settings));
        dhtStarted_ = true;
    }
}

Client::Job Client::Waker() const {
    return [jobs = jobs_] { jobs->TryPush([] {}); };
}

void Client::FitTick() {
    const bool fetching = std::ranges::any_of(downloads_, [](const auto& entry) { return entry.second->Fetching(); });
    const int milliseconds =
        fetching || Clock::now() - started_ < kSavingUp ? kFetchingAllowanceMilliseconds : kAllowanceMilliseconds;
    if (milliseconds != tickMilliseconds_) {
        lt::settings_pack settings;
        settings.set_int(lt::settings_pack::tick_interval, milliseconds);
        session_->apply_settings(std::move(settings));
        tickMilliseconds_ = milliseconds;
    }
}

void Client::Run() {
    while (!task_.context().Done()) {
        StartDhtWhenBootstrapped();
        RunJobs();
        DispatchAlerts();
        for (const auto& [torrent, download] : downloads_) {
            download->Update();
        }
        FitQueueTime();
        FitTick();
    }
}

void Client::FitQueueTime() {
    int seconds = QueueTime::kUsual;
    for (const auto& [torrent, download] : downloads_) {
        seconds = std::max(seconds, download->QueueSeconds());
    }
    if (seconds != queueSeconds_) {
        lt::settings_pack settings;
        settings.set_int(lt::settings_pack::request_queue_time, seconds);
        session_->apply_settings(std::move(settings));
        queueSeconds_ = seconds;
    }
}

void Client::RunJobs() {
    const CancelScope tick(task_.context(), kTick);
    for (auto job = jobs_->Pop(tick.context()); job; job = jobs_->TryPop()) {
        (*job)();
    }
}

void Client::DispatchAlerts() {
    std::vector<lt::alert*> alerts;
    session_->pop_alerts(&alerts);
    for (const lt::alert* alert : alerts) {
        for (const auto& [torrent, download] : downloads_) {
            download->Handle(*alert);
        }
    }
}

}  // namespace tovrel::swarm
