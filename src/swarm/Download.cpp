#include "swarm/Download.h"

#include <algorithm>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include "base/Random.h"
#include "swarm/EngineTypes.h"
#include "swarm/PieceStorage.h"

namespace tovrel::swarm {
namespace {

constexpr int kMaxPeers = 48;
constexpr std::size_t kAttemptKeyBytes = 8;
constexpr int kDeadlineStepMilliseconds = 100;
constexpr int kDeadlineReach = 8;
/// Far enough ahead that the engine leaves such pieces to its sequential order, and seldom passed.
constexpr int kReadAheadDeadlineMilliseconds = 300'000;
/// Later than any deadline of what readers want.
constexpr int kFinishingDeadlineMilliseconds = 600'000;
constexpr auto kSurveyInterval = 200ms;
/// A reader that closes is usually followed by another at once, and peers choke whoever loses interest in between.
constexpr auto kLinger = 250ms;
/// Keeps a disk that stays full from making the torrent reconnect without pause.
constexpr auto kRetryPause = 1s;
/// Read-ahead that may be asked for at once whatever the peers take: as much as one reader asks for.
constexpr std::int64_t kReadAheadAlwaysAsked = 8 * kMiB;
/// A peer that has said how many requests it takes is never asked for more than this share of them.
constexpr std::int64_t kTakenShareTenths = 9;
/// Drafts that readers have walked away from may fill one such share of the cache.
constexpr std::int64_t kAbandonedShares = 4;

using Priorities = std::vector<std::pair<lt::piece_index_t, lt::download_priority_t>>;

void AppendNew(std::vector<std::string>& known, const std::vector<std::string>& further) {
    for (const std::string& text : further) {
        if (std::ranges::find(known, text) == known.end()) {
            known.push_back(text);
        }
    }
}

lt::add_torrent_params Parameters(const Target& target, const std::string& attempt, Refetch& refetch,
                                  RequestLimits& limits, UploadGate& gate) {
    lt::add_torrent_params parameters;
    if (target.metainfo) {
        parameters.ti = std::make_shared<lt::torrent_info>(target.metainfo->engineInfo());
    } else {
        parameters.info_hashes = ToEngine(target.link.hash);
    }
    parameters.trackers = target.link.trackers;
    parameters.url_seeds = target.link.webSeeds;
    parameters.save_path = SavePathOfAttempt(attempt);
    parameters.max_connections = kMaxPeers;
    parameters.extensions.push_back(refetch.Extension());
    parameters.extensions.push_back(limits.Extension());
    parameters.extensions.push_back(gate.Extension());
    parameters.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    parameters.flags |= lt::torrent_flags::default_dont_download | lt::torrent_flags::sequential_download |
                        lt::torrent_flags::duplicate_is_error;
    return parameters;
}

void Connect(const lt::torrent_handle& handle, const std::vector<std::string>& addresses) {
    for (const std::string& address : addresses) {
        if (const auto endpoint = ParseAddress(address)) {
            handle.connect_peer(*endpoint);
        }
    }
}

/// The pieces of which some block has been asked for.
std::set<int> InFlight(const lt::torrent_handle& handle) {
    std::set<int> pieces;
    for (const lt::partial_piece_info& partial : handle.get_download_queue()) {
        pieces.insert(static_cast<int>(partial.piece_index));
    }
    return pieces;
}

bool IsAwaited(int distance) {
    return distance == 0;
}

/// Pieces further ahead are left to the engine's sequential order, which keeps its requests to peers flowing. A near
/// deadline makes it ask for one piece at a time.
bool HasNearDeadline(int distance) {
    return distance < kDeadlineReach;
}

/// Every piece that is asked for has a deadline. When the engine is given a deadline while it has none, it cancels the
/// requests of every piece without one, to make room; a peer that never confirms those cancels is then asked for
/// nothing more.
int DeadlineOf(int distance) {
    return HasNearDeadline(distance) ? distance * kDeadlineStepMilliseconds : kReadAheadDeadlineMilliseconds;
}

/// Whether the engine must be told anew about a piece that moved.
bool Regrouped(int before, int after) {
    return IsAwaited(before) != IsAwaited(after) || HasNearDeadline(before) != HasNearDeadline(after);
}

}  // namespace

Download::~Download() {
    Guarded([this] {
        EndAttempt();
        return Result<void>();
    });
}

/// Runs a step that talks to the engine. Whatever goes wrong in it ends the torrent.
template <typename Step>
void Download::Guarded(Step step) {
    try {
        if (const Result<void> result = step(); !result) {
            torrent_.Close(result.error());
        }
    } catch (const std::exception& failure) {
        torrent_.Close(Error(failure.what()));
    }
}

void Download::Add(const Target& target) {
    AppendNew(target_.link.trackers, target.link.trackers);
    AppendNew(target_.link.webSeeds, target.link.webSeeds);
    AppendNew(target_.link.peers, target.link.peers);

    Guarded([&]() -> Result<void> {
        if (!target_.metainfo && (target.metainfo || !attempt_)) {
            target_.link.hash = target.link.hash;
            target_.metainfo = target.metainfo;
            return BeginAttempt();
        }
        if (attempt_) {
            for (const std::string& url : target.link.trackers) {
                attempt_->handle.add_tracker(lt::announce_entry(url));
            }
            Connect(attempt_->handle, target.link.peers);
        }
        return {};
    });
}

void Download::Handle(const lt::alert& alert) {
    const auto* ours = dynamic_cast<const lt::torrent_alert*>(&alert);
    if (ours && attempt_ && ours->handle == attempt_->handle) {
        Guarded([&] { return Dispatch(alert); });
    }
}

void Download::Update() {
    if (!attempt_) {
        return;
    }
    Guarded([this]() -> Result<void> {
        const TimePoint now = Clock::now();
        if (now - lastSurvey_ >= kSurveyInterval) {
            Survey();
        }
        TakeRefetched();
        const Demand demand = torrent_.CurrentDemand();
        if (!demand.empty()) {
            lastDemand_ = now;
            if (NeedsNewAttempt(demand)) {
                return BeginAttempt();
            }
        }
        if (attempt_->ready && (!demand.empty() || now - lastDemand_ >= kLinger)) {
            // The engine would take a deadline for a piece that it has as a wish to read it, and fail.
            Demand missing;
            Demand evicted;
            for (const auto& wanted : demand) {
                (attempt_->received.contains(wanted.first) ? evicted : missing).insert(wanted);
            }
            Request(WithinWhatPeersTake(std::move(missing)));
            attempt_->refetching = !evicted.empty();
            Refetch(evicted);
        }
        return {};
    });
}

bool Download::Fetching() const {
    return attempt_ && (!attempt_->requested.empty() || attempt_->refetching);
}

int Download::QueueSeconds() const {
    return attempt_ ? attempt_->queueTime.seconds() : QueueTime::kUsual;
}

Result<void> Download::BeginAttempt() {
    EndAttempt();
    TRY_ASSIGN(std::string key, RandomHex(kAttemptKeyBytes));
    auto refetch = std::make_shared<swarm::Refetch>(session_.get_context(), wake_);
    auto limits = std::make_shared<RequestLimits>();
    auto gate = std::make_shared<UploadGate>(cache_, key);
    lt::error_code error;
    const lt::torrent_handle handle = session_.add_torrent(Parameters(target_, key, *refetch, *limits, *gate), error);
    if (error) {
        return Fail(FromEngine(error));
    }
    attempt_ = Attempt{.handle = handle,
                       .key = std::move(key),
                       .refetch = std::move(refetch),
                       .limits = std::move(limits),
                       .gate = std::move(gate)};
    Connect(handle, torrent_.DeliveringPeers());
    Connect(handle, connectedPeers_);
    Connect(handle, target_.link.peers);
    if (target_.metainfo) {
        PublishMetainfo();
    }
    return {};
}

void Download::EndAttempt() {
    if (const auto ended = std::exchange(attempt_, std::nullopt)) {
        downloadedEarlier_ += ended->downloaded;
        session_.remove_torrent(ended->handle);
    }
}

bool Download::NeedsNewAttempt(const Demand& demand) const {
    if (attempt_->failed) {
        return Clock::now() - attempt_->started >= kRetryPause;
    }
    const auto evicted = [this](const auto& wanted) { return attempt_->received.contains(wanted.first); };
    if (std::ranges::any_of(demand, evicted) && (!CanRefetch() || attempt_->refetch->unserved())) {
        return true;
    }
    // A torrent that wants nothing tells its peers so, and seeders hang up on it. When it wants pieces again the
    // engine still counts those seeders as peers not worth calling, and calls nobody. A new attempt counts afresh.
    if (attempt_->stranded && Clock::now() - attempt_->started >= kRetryPause) {
        return true;
    }
    // The engine counts on the blocks that it has written, so drafts can only go with their attempt.
    const auto abandoned =
        std::ranges::count_if(cache_.Drafts(attempt_->key), [&](int piece) { return !demand.contains(piece); });
    return abandoned > 1 && abandoned * target_.metainfo->pieceSize() > cache_.capacity() / kAbandonedShares;
}

bool Download::CanRefetch() const {
    return target_.metainfo && target_.metainfo->engineInfo().info_hashes().has_v1();
}

void Download::Refetch(const Demand& demand) {
    std::vector<std::pair<int, int>> byUrgency;
    for (const auto& [piece, distance] : demand) {
        byUrgency.emplace_back(distance, piece);
    }
    std::ranges::sort(byUrgency);
    std::vector<std::pair<int, int>> pieces;
    for (const auto& [distance, piece] : byUrgency) {
        pieces.emplace_back(piece, static_cast<int>(target_.metainfo->SizeOfPiece(piece)));
    }
    attempt_->refetch->Want(pieces);
}

/// Stores what came past the engine as the engine's own pieces are stored, once it has passed its hash.
void Download::TakeRefetched() {
    for (swarm::Refetch::Piece& piece : attempt_->refetch->TakeFinished()) {
        const lt::torrent_info& info = target_.metainfo->engineInfo();
        if (lt::hasher(piece.bytes).final() != info.hash_for_piece(lt::piece_index_t(piece.index))) {
            continue;  // Still wanted, so fetched once more.
        }
        const PieceName draft{.owner = attempt_->key, .index = piece.index};
        const auto stored = [&]() -> Result<void> {
            TRY_ASSIGN(const OpenFile file, cache_.StartDraft(draft, std::ssize(piece.bytes)));
            TRY(file.WriteAt(piece.bytes, 0));
            return torrent_.Deliver(draft);
        }();
        if (!stored) {
            FailAttempt(stored.error());
            return;
        }
    }
}

/// Read-ahead reaches far enough to keep a peer far away busy, but the engine would then ask peers for more than they
/// take at once: one that is asked for more drops requests without a word. So read-ahead beyond what one reader asks
/// for is asked for only within what the peers have said they take, and in order, nearest first.
Demand Download::WithinWhatPeersTake(Demand demand) const {
    const std::optional<std::int64_t> taken = attempt_->limits->fewest();
    const std::int64_t budget =
        std::max(kReadAheadAlwaysAsked, taken ? *taken * lt::default_block_size * kTakenShareTenths / 10 : 0);
    std::vector<std::pair<int, int>> ahead;
    for (const auto& [piece, distance] : demand) {
        if (distance >= kReadAheadDistance) {
            ahead.emplace_back(distance, piece);
        }
    }
    std::ranges::sort(ahead);
    std::int64_t asked = 0;
    for (const auto& [distance, piece] : ahead) {
        asked += target_.metainfo->SizeOfPiece(piece);
        if (asked > budget) {
            demand.erase(piece);
        }
    }
    return demand;
}

void Download::Request(const Demand& demand) {
    const lt::torrent_handle& handle = attempt_->handle;
    const Demand before = std::exchange(attempt_->requested, demand);

    // Dropping a piece, or only its deadline, cancels its requests, and the engine then waits for each peer to confirm
    // every cancel before it asks that peer for anything else. Some peers never confirm. So a piece under way keeps a
    // deadline, later than any that readers have, and is left to finish.
    std::optional<std::set<int>> inFlight;
    const auto underWay = [&](int piece) {
        if (!inFlight) {
            inFlight = InFlight(handle);
        }
        return inFlight->contains(piece);
    };

    Priorities priorities;
    std::vector<std::pair<int, std::optional<int>>> deadlines;
    for (const auto& [piece, distance] : before) {
        if (!demand.contains(piece) && !attempt_->received.contains(piece)) {
            const auto deadline = underWay(piece) ? std::optional(kFinishingDeadlineMilliseconds) : std::nullopt;
            // After what is wanted now.
            priorities.emplace_back(piece, deadline ? lt::low_priority : lt::dont_download);
            deadlines.emplace_back(piece, deadline);
        }
    }
    for (const auto& [piece, distance] : demand) {
        if (const auto old = before.find(piece); old == before.end() || Regrouped(old->second, distance)) {
            priorities.emplace_back(piece, IsAwaited(distance) ? lt::top_priority : lt::default_priority);
            deadlines.emplace_back(piece, DeadlineOf(distance));
        }
    }
    if (priorities.empty()) {
        return;
    }

    // Only a priority makes the engine turn to its peers at once, so it has to precede the deadline. A deadline in turn
    // raises its piece to the top, where read-ahead would compete with what a reader is waiting for.
    handle.prioritize_pieces(priorities);
    for (const auto& [piece, deadline] : deadlines) {
        if (deadline) {
            handle.set_piece_deadline(lt::piece_index_t(piece), *deadline);
        } else {
            handle.reset_piece_deadline(lt::piece_index_t(piece));
        }
    }
    handle.prioritize_pieces(priorities);
}

void Download::Survey() {
    lastSurvey_ = Clock::now();
    std::vector<lt::peer_info> peers;
    attempt_->handle.get_peer_info(peers);
    std::ranges::sort(peers, std::greater(), &lt::peer_info::payload_down_speed);

    std::vector<std::string> connected;
    std::vector<std::string> delivering;
    for (const lt::peer_info& peer : peers) {
        const bool established = !(peer.flags & (lt::peer_info::connecting | lt::peer_info::handshake));
        if (established && peer.connection_type == lt::peer_info::standard_bittorrent) {
            connected.push_back(FormatAddress(peer.ip));
            if (peer.total_download > 0) {
                AppendNew(delivering, {connected.back()});
            }
        }
    }

    const lt::torrent_status status = attempt_->handle.status({});
    // The engine asks for the metadata more than once, and counts a second copy as redundant though it never counted
    // it as payload.
    attempt_->downloaded = std::max<std::int64_t>(0, status.total_payload_download - status.total_redundant_bytes) +
                           attempt_->refetch->received();
    attempt_->queueTime.Sample(lastSurvey_, status.total_payload_download, status.download_payload_rate,
                               attempt_->limits->fewest());
    attempt_->stranded =
        !status.is_finished && status.num_peers == 0 && status.connect_candidates == 0 && status.list_seeds > 0;
    torrent_.Report({.peers = static_cast<int>(connected.size()),
                     .found = std::max(status.list_peers, static_cast<int>(connected.size())),
                     .seeders = status.num_seeds,
                     .downloaded = downloadedEarlier_ + attempt_->downloaded},
                    std::move(delivering));
    if (!connected.empty()) {
        connectedPeers_ = std::move(connected);
    }
}

Result<void> Download::Dispatch(const lt::alert& alert) {
    if (const auto* finished = lt::alert_cast<lt::piece_finished_alert>(&alert)) {
        TakePiece(static_cast<int>(finished->piece_index));
    } else if (lt::alert_cast<lt::metadata_received_alert>(&alert)) {
        return TakeMetadata();
    } else if (lt::alert_cast<lt::torrent_checked_alert>(&alert)) {
        attempt_->ready = true;
    } else if (const auto* change = lt::alert_cast<lt::state_changed_alert>(&alert)) {
        if (change->state == lt::torrent_status::seeding) {
            attempt_->handle.pause();  // A player does not seed.
        }
    } else if (const auto* disk = lt::alert_cast<lt::file_error_alert>(&alert)) {
        // A failed read is of what a peer asked for: a piece evicted after the gate let the request through, or a disk
        // that fails, which readers meet by themselves. The engine turns the peer away and goes on, and so does this.
        if (disk->op == lt::operation_t::file_write) {
            FailAttempt(Error::System(disk->error.value(), "write torrent piece"));
        }
    } else if (const auto* failure = lt::alert_cast<lt::torrent_error_alert>(&alert)) {
        if (!target_.metainfo) {
            return Fail(FromEngine(failure->error));
        }
        FailAttempt(FromEngine(failure->error));
    }
    return {};
}

Result<void> Download::TakeMetadata() {
    const auto received = attempt_->handle.torrent_file();
    const lt::span<const char> info = received->info_section();
    TRY_ASSIGN(target_.metainfo, Metainfo::FromInfo({info.begin(), info.end()}, target_.link));
    PublishMetainfo();
    return {};
}

void Download::PublishMetainfo() {
    const std::string key = KeyOfTorrent(target_.metainfo->engineInfo().info_hashes().get_best());
    attempt_->gate->Name(key);
    torrent_.SetMetainfo(target_.metainfo, key);
}

void Download::TakePiece(int piece) {
    // A short download may be over before the next survey, and its peers gone unrecorded.
    if (attempt_->received.empty()) {
        Survey();
    }
    attempt_->received.insert(piece);
    if (const auto delivered = torrent_.Deliver({.owner = attempt_->key, .index = piece}); !delivered) {
        FailAttempt(delivered.error());
    }
}

void Download::FailAttempt(Error error) {
    attempt_->failed = true;
    torrent_.Interrupt(std::move(error));
}

}  // namespace tovrel::swarm
