/*
 * Builds a torrent from local content and seeds it with libtorrent, while nginx serves a fixed
 * tracker answer from the temporary folder. The constructor writes the torrent file, then writes
 * the answer and starts a session, with a new port for a further try. Stop destroys the session,
 * and Start makes a new one on the port that was settled on, with its counts back at zero. The
 * queries draw on the live session, the torrent's metadata or the tracker's requests.
 */
#include "support/peers/Seeder.h"

#include <algorithm>
#include <charconv>

#include <fmt/core.h>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "base/Path.h"
#include "support/Eventually.h"
#include "support/Must.h"

namespace tovrel::inline support {
namespace {

using Key = lt::settings_pack;

std::string Bencoded(const lt::entry& entry) {
    std::string bytes;
    lt::bencode(std::back_inserter(bytes), entry);
    return bytes;
}

// File names in the torrent begin with the last element of the content's path, so the pieces are
// hashed from its parent folder. A hybrid gets no flag, which makes libtorrent write the metadata
// of both versions.
std::string MakeTorrent(const std::string& content, const SeederOptions& options, const std::string& tracker) {
    const lt::create_flags_t flags = options.version == TorrentVersion::V1   ? lt::create_torrent::v1_only
                                     : options.version == TorrentVersion::V2 ? lt::create_torrent::v2_only
                                                                             : lt::create_flags_t();
    lt::file_storage files;
    lt::add_files(files, content, flags);
    lt::create_torrent torrent(files, options.pieceSize, flags);
    torrent.add_tracker(tracker);
    lt::set_piece_hashes(torrent, path::Dir(content));
    return Bencoded(torrent.generate());
}

/// A tracker whose answer never changes is just a file.
std::string TrackerAnswer(int port) {
    lt::entry answer;
    answer["interval"] = 1800;
    // The compact form of a peer: four bytes of address, then the port with its high byte first.
    // Port 51413 becomes the bytes 200 and 213, as 200 * 256 + 213 = 51413.
    answer["peers"] = std::string{127, 0, 0, 1, static_cast<char>(port >> 8), static_cast<char>(port)};
    return Bencoded(answer);
}

// Port 0 leaves the choice to the system, which suits a session that nobody has to find.
lt::settings_pack LoopbackSettings(int port) {
    lt::settings_pack settings;
    settings.set_str(Key::listen_interfaces, fmt::format("127.0.0.1:{}", port));
    for (const auto discovery : {Key::enable_dht, Key::enable_lsd, Key::enable_upnp, Key::enable_natpmp}) {
        settings.set_bool(discovery, false);
    }
    return settings;
}

// By default libtorrent adds a torrent paused and lets its queue decide when it runs. With both
// flags cleared it starts at once and is not queued.
lt::add_torrent_params Running(std::shared_ptr<lt::torrent_info> info, const std::string& folder) {
    lt::add_torrent_params parameters;
    parameters.ti = std::move(info);
    parameters.save_path = folder;
    parameters.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    return parameters;
}

void AwaitSeeding(const lt::torrent_handle& torrent) {
    if (!Eventually([&] { return torrent.status({}).state == lt::torrent_status::seeding; }, 4 * kPatience)) {
        Abort("the torrent did not become complete");
    }
}

}  // namespace

Seeder::Seeder(std::string content, const SeederOptions& options) : content_(std::move(content)), options_(options) {
    folder_.Write("content.torrent", MakeTorrent(content_, options_, tracker_.Url("/announce")));
    // The seeder's own copy loses the tracker, so it does not announce itself among the clients of
    // AnnouncedPorts, and BareMagnet names no tracker. The file on disk keeps it.
    auto info = std::make_shared<lt::torrent_info>(TorrentFile());
    info->clear_trackers();
    info_ = std::move(info);
    // A port found free may be taken by another test before the seeder binds it.
    constexpr int kPortsTried = 3;
    for (int tried = 1;; ++tried) {
        // The answer contains the port, so it is written again for each try, before the session
        // starts.
        folder_.Write("announce", TrackerAnswer(port_));
        if (const Result<void> started = TryStart(); started) {
            return;
        } else if (tried == kPortsTried) {
            Abort(started.error().text());
        }
        port_ = FreePort();
    }
}

// Defined here because the header only forward-declares lt::session, and std::unique_ptr needs the
// complete type to delete it.
Seeder::~Seeder() = default;

std::string Seeder::Magnet() const {
    return fmt::format("{}&x.pe=127.0.0.1:{}", BareMagnet(), port_);
}

std::string Seeder::BareMagnet() const {
    return lt::make_magnet_uri(*info_);
}

// Needs a running session, so it must not be called between Stop and Start.
std::int64_t Seeder::Uploaded() const {
    return session_->get_torrents().at(0).status({}).total_payload_upload;
}

// Popping takes the alerts off the session's queue, so the sum is kept in disconnections_. If two
// connections end before the first call and one more before the second, the calls return 2 and
// then 3.
int Seeder::Disconnections() {
    std::vector<lt::alert*> alerts;
    session_->pop_alerts(&alerts);
    disconnections_ += static_cast<int>(std::ranges::count_if(
        alerts, [](const lt::alert* alert) { return lt::alert_cast<lt::peer_disconnected_alert>(alert) != nullptr; }));
    return disconnections_;
}

std::vector<int> Seeder::AnnouncedPorts() const {
    constexpr std::string_view kPort = "&port=";
    std::vector<int> ports;
    // Parsing stops at the first character that is no digit: "&port=51413&left=0" gives 51413.
    // Requests without a readable port are skipped, and a client that announces twice is listed
    // twice.
    for (const std::string& request : tracker_.Requests()) {
        const auto at = request.find(kPort);
        int port = 0;
        if (at != std::string::npos &&
            std::from_chars(request.data() + at + kPort.size(), request.data() + request.size(), port).ec ==
                std::errc()) {
            ports.push_back(port);
        }
    }
    return ports;
}

void Seeder::Stop() {
    session_.reset();
}

// Unlike the constructor, it tries no other port, since the links and the tracker's answer already
// name this one.
void Seeder::Start() {
    if (const Result<void> started = TryStart(); !started) {
        Abort(started.error().text());
    }
}

Result<void> Seeder::TryStart() {
    lt::settings_pack settings = LoopbackSettings(port_);
    settings.set_bool(Key::enable_incoming_tcp, options_.transport != Transport::UtpOnly);
    settings.set_bool(Key::enable_incoming_utp, options_.transport != Transport::TcpOnly);
    settings.set_bool(Key::enable_outgoing_tcp, false);
    settings.set_bool(Key::enable_outgoing_utp, false);
    // Every client of a test comes from the same address.
    settings.set_bool(Key::allow_multiple_connections_per_ip, true);
    // The engine would listen on another port, where no client looks for it.
    settings.set_bool(Key::listen_system_port_fallback, false);
    // AwaitListening depends on the status and error alerts, and Disconnections on the connect
    // ones.
    settings.set_int(Key::alert_mask,
                     lt::alert_category::error | lt::alert_category::connect | lt::alert_category::status);
    disconnections_ = 0;
    session_ = std::make_unique<lt::session>(lt::session_params(settings));
    TRY(AwaitListening());

    // The shared metadata is const, so each session gets a copy of its own. Seed mode takes the
    // content as complete without hashing it first, which fits because the torrent was made from
    // these very files.
    auto parameters = Running(std::make_shared<lt::torrent_info>(*info_), path::Dir(content_));
    parameters.flags |= lt::torrent_flags::seed_mode;
    parameters.upload_limit = options_.uploadLimit;
    AwaitSeeding(session_->add_torrent(std::move(parameters)));
    return {};
}

// Runs before the torrent is added, so the alerts that it takes off the queue include no
// disconnection that Disconnections would have to count.
Result<void> Seeder::AwaitListening() {
    const TimePoint due = Clock::now() + kPatience;
    std::vector<lt::alert*> alerts;
    while (Clock::now() < due) {
        // Each round waits only for the time that is left, so a run of unrelated alerts does not
        // extend the deadline.
        session_->wait_for_alert(std::chrono::duration_cast<lt::time_duration>(due - Clock::now()));
        session_->pop_alerts(&alerts);
        for (const lt::alert* alert : alerts) {
            if (const auto* failed = lt::alert_cast<lt::listen_failed_alert>(alert)) {
                session_.reset();
                return Fail(fmt::format("the seeder could not listen on port {}: {}", port_, failed->message()));
            }
            // Success is reported for each socket, UDP ones included, so the type and the port are
            // both compared.
            const auto* listening = lt::alert_cast<lt::listen_succeeded_alert>(alert);
            if (listening && listening->socket_type == lt::socket_type_t::tcp && listening->port == port_) {
                return {};
            }
        }
    }
    session_.reset();
    return Fail(fmt::format("the seeder did not listen on port {}", port_));
}

// The clock starts once the session exists: its setup is not counted, but adding the torrent and
// checking the folder are. Content already in the folder would shorten the result.
Duration DownloadPlainly(const Seeder& seeder, const std::string& folder) {
    lt::session session{lt::session_params(LoopbackSettings(0))};
    const TimePoint start = Clock::now();
    AwaitSeeding(session.add_torrent(Running(std::make_shared<lt::torrent_info>(seeder.TorrentFile()), folder)));
    return Clock::now() - start;
}

}  // namespace tovrel::inline support
