/*
 * Serves as the engine's disk back end on top of PieceCache. The network thread calls the async
 * methods, which pack what a job needs into a StoredPiece and queue it on a lane chosen by piece
 * number; a worker does the file work, and Reply posts the handler back to the network thread.
 * Writes go to the attempt's draft, while reads try the draft first and then the torrent's
 * committed piece. The table of torrents and the write counters have no lock, because only the
 * network thread touches them.
 */
#include "swarm/PieceStorage.h"

#include <array>
#include <cerrno>

#include <libtorrent/disk_observer.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/peer_request.hpp>

#include "base/Encoding.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Queue.h"
#include "base/TaskGroup.h"

namespace tovrel::swarm {
namespace {

constexpr int kBlockSize = lt::default_block_size;
// Counted over all torrents together, in bytes accepted but not yet reported as written.
constexpr std::int64_t kMaxUnwrittenBytes = 32 * kMiB;
constexpr std::size_t kLaneCount = 2;

template <typename T>
lt::storage_error StorageError(const Result<T>& result, lt::operation_t operation) {
    if (result) {
        return {};
    }
    // An error without a system code becomes EIO, because code 0 would tell the engine that all
    // went well.
    const int code = result.error().SystemCode();
    return lt::storage_error(lt::error_code(code != 0 ? code : EIO, lt::generic_category()), operation);
}

/// One piece of one attempt, with all that a lane needs to know to work on it.
class StoredPiece {
public:
    StoredPiece(PieceCache& cache, PieceName draft, std::string torrent, int size)
        : cache_(cache), draft_(std::move(draft)), torrent_(std::move(torrent)), size_(size) {}

    Result<void> Write(int offset, std::string_view bytes) const {
        // The first write creates the draft at its full size and later ones reopen it, so blocks
        // may arrive in any order.
        TRY_ASSIGN(const OpenFile file, cache_.StartDraft(draft_, size_));
        return file.WriteAt(bytes, offset);
    }

    Result<void> Read(int offset, std::span<char> buffer) const {
        TRY_ASSIGN(const OpenFile file, Open());
        TRY_ASSIGN(const std::size_t count, file.ReadAt(buffer, offset));
        // A short read has to fail, or the rest of the buffer would pass for data of the piece.
        if (count < buffer.size()) {
            return Fail(Error::UnexpectedEnd());
        }
        return {};
    }

    /// Hashes the whole piece into `v1`, unless that is null, and its first `v2Size` bytes by blocks into `v2`.
    Result<void> Hash(lt::sha1_hash* v1, lt::span<lt::sha256_hash> v2, int v2Size) const {
        std::array<char, kBlockSize> block;
        lt::hasher whole;
        // A piece of 40000 bytes is read as 16384, 16384 and 7232. If `v2Size` is 20000, only two
        // block hashes are made, the second over 3616 bytes, while `v1` still covers all 40000.
        for (int index = 0, offset = 0; offset < size_; ++index, offset += kBlockSize) {
            const int length = std::min(kBlockSize, size_ - offset);
            TRY(Read(offset, std::span(block).first(length)));
            if (v1) {
                whole.update(block.data(), length);
            }
            if (index < v2.size() && offset < v2Size) {
                v2[index] = lt::hasher256(block.data(), std::min(kBlockSize, v2Size - offset)).final();
            }
        }
        if (v1) {
            *v1 = whole.final();
        }
        return {};
    }

private:
    Result<OpenFile> Open() const {
        // In this order, a commit in between cannot be missed.
        auto draft = cache_.OpenDraft(draft_);
        // If Commit renames the draft after it was opened, the descriptor still reads the same
        // file.
        return draft ? std::move(draft) : cache_.OpenPiece({.owner = torrent_, .index = draft_.index}, size_);
    }

    PieceCache& cache_;
    PieceName draft_;
    std::string torrent_;
    int size_;
};

/// The engine calls this on its network thread only. All work on one piece goes through one lane, so that it happens in
/// the order asked for.
class PieceStorage final : public lt::disk_interface, public lt::buffer_allocator_interface {
public:
    template <typename... Arguments>
    using Handler = std::function<void(Arguments...)>;
    using Failure = const lt::storage_error&;
    using Index = lt::storage_index_t;

    PieceStorage(lt::io_context& network, std::shared_ptr<PieceCache> cache)
        : network_(network), cache_(std::move(cache)) {
        for (Lane& lane : lanes_) {
            workers_.Spawn([&lane] {
                // Each worker serves one lane until Pop yields no job, which abort brings about by
                // closing the lanes.
                while (const auto job = lane.Pop({})) {
                    (*job)();
                }
            });
        }
    }

    ~PieceStorage() override { abort(true); }

    lt::storage_holder new_torrent(const lt::storage_params& parameters, const std::shared_ptr<void>&) override {
        // Numbers are not reused, so an index left over from a removed torrent cannot reach a
        // newer one.
        const Index index = nextIndex_++;
        // The layout is only pointed to, so the engine must keep it alive until remove_torrent.
        // The attempt is read back from the save path that SavePathOfAttempt made: "/abc" gives
        // "abc".
        torrents_.emplace(index, Stored{.layout = &parameters.files,
                                        .attempt = path::Base(parameters.path),
                                        .key = KeyOfTorrent(parameters.info_hash)});
        return {index, *this};
    }

    void remove_torrent(Index index) override {
        // Waits for the lanes, since a write still queued would start its draft anew after the
        // discard. The attempt is copied into the job before the entry is erased.
        AfterAllLanes([this, attempt = torrents_.at(index).attempt] { cache_->DiscardDrafts(attempt); });
        torrents_.erase(index);
    }

    bool async_write(Index index, const lt::peer_request& request, const char* data,
                     std::shared_ptr<lt::disk_observer> observer, Handler<Failure> handler,
                     lt::disk_job_flags_t) override {
        unwritten_ += request.length;
        // The block is copied, so the job does not need the engine's buffer once this call has
        // returned. PieceOf also runs here, on the network thread, as the captures are made.
        Run(request.piece, [this, piece = PieceOf(index, request.piece), request,
                            bytes = std::string(data, request.length), handler = std::move(handler)]() mutable {
            const auto error = StorageError(piece.Write(request.start, bytes), lt::operation_t::file_write);
            Reply([this, request, error, handler = std::move(handler)] {
                CountWritten(request.length);
                handler(error);
            });
        });

        // True asks the engine to stop receiving from this peer until its observer is called.
        // Exactly 32 MiB is still accepted; one byte more is not.
        const bool behind = unwritten_ > kMaxUnwrittenBytes;
        if (behind && observer) {
            heldBack_.push_back(observer);
        }
        return behind;
    }

    void async_read(Index index, const lt::peer_request& request, Handler<lt::disk_buffer_holder, Failure> handler,
                    lt::disk_job_flags_t) override {
        Run(request.piece,
            [this, piece = PieceOf(index, request.piece), request, handler = std::move(handler)]() mutable {
                // Allocated with new[] to match free_disk_buffer, which the holder calls on this
                // object when it lets go.
                lt::disk_buffer_holder buffer(*this, new char[request.length], request.length);
                const auto read = piece.Read(request.start, std::span(buffer.data(), request.length));
                Reply([buffer = std::move(buffer), error = StorageError(read, lt::operation_t::file_read),
                       handler = std::move(handler)]() mutable { handler(std::move(buffer), error); });
            });
    }

    void async_hash(Index index, lt::piece_index_t number, lt::span<lt::sha256_hash> v2, lt::disk_job_flags_t flags,
                    Handler<lt::piece_index_t, const lt::sha1_hash&, Failure> handler) override {
        // Looked up before the job is queued, because lanes must not touch `torrents_`.
        const int v2Size = v2.empty() ? 0 : torrents_.at(index).layout->piece_size2(number);
        Run(number, [=, this, piece = PieceOf(index, number), handler = std::move(handler)]() mutable {
            lt::sha1_hash v1;
            // `v2` is a view, so the lane writes the block hashes straight into the engine's
            // memory, before the handler is posted.
            const auto hashed = piece.Hash(flags & v1_hash ? &v1 : nullptr, v2, v2Size);
            Reply(std::bind(std::move(handler), number, v1, StorageError(hashed, lt::operation_t::file_read)));
        });
    }

    void async_hash2(Index index, lt::piece_index_t number, int offset, lt::disk_job_flags_t,
                     Handler<lt::piece_index_t, const lt::sha256_hash&, Failure> handler) override {
        // With 20000 bytes in the piece, offset 16384 leaves 3616. An offset beyond the end gives
        // 0 instead of a negative length.
        const int length = std::clamp(torrents_.at(index).layout->piece_size2(number) - offset, 0, kBlockSize);
        Run(number, [=, this, piece = PieceOf(index, number), handler = std::move(handler)]() mutable {
            std::string block(length, '\0');
            const auto error = StorageError(piece.Read(offset, block), lt::operation_t::file_read);
            Reply(std::bind(std::move(handler), number, lt::hasher256(block).final(), error));
        });
    }

    /// The draft stays: of a version-2 piece that failed its hash, only the bad blocks are fetched again.
    void async_clear_piece(Index, lt::piece_index_t number, Handler<lt::piece_index_t> handler) override {
        // Sent through the lane although there is nothing to do, so that the reply follows the
        // work already queued for this piece.
        Run(number,
            [this, number, handler = std::move(handler)]() mutable { Reply(std::bind(std::move(handler), number)); });
    }

    void async_stop_torrent(Index, Handler<> handler) override {
        AfterAllLanes([this, handler = std::move(handler)]() mutable { ReplyIfAsked(std::move(handler)); });
    }

    /// Always waits, because a reply that came after the engine has stopped would outlive it.
    void abort(bool) override {
        // All lanes are closed before the wait, since the workers end only when theirs is closed.
        // The destructor calls this again after the engine has, so closing and waiting must bear
        // repetition.
        for (Lane& lane : lanes_) {
            lane.Close();
        }
        workers_.Wait();
    }

    void free_disk_buffer(char* buffer) override { delete[] buffer; }

    // The rest is about a torrent's own files, of which there are none.

    void async_check_files(Index, const lt::add_torrent_params*, lt::aux::vector<std::string, lt::file_index_t>,
                           Handler<lt::status_t, Failure> handler) override {
        // Success is posted rather than called directly, so the handler does not run inside the
        // engine's own call.
        Reply(std::bind(std::move(handler), lt::status_t::no_error, lt::storage_error()));
    }

    void async_set_file_priority(
        Index, lt::aux::vector<lt::download_priority_t, lt::file_index_t> priorities,
        Handler<Failure, lt::aux::vector<lt::download_priority_t, lt::file_index_t>> handler) override {
        Reply(std::bind(std::move(handler), lt::storage_error(), std::move(priorities)));
    }

    void async_move_storage(Index, std::string path, lt::move_flags_t,
                            Handler<lt::status_t, const std::string&, Failure> handler) override {
        Reply(std::bind(std::move(handler), lt::status_t::no_error, std::move(path), lt::storage_error()));
    }

    void async_rename_file(Index, lt::file_index_t file, std::string name,
                           Handler<const std::string&, lt::file_index_t, Failure> handler) override {
        Reply(std::bind(std::move(handler), std::move(name), file, lt::storage_error()));
    }

    // Drafts are untouched here; they go in remove_torrent.
    void async_delete_files(Index, lt::remove_flags_t, Handler<Failure> handler) override {
        Reply(std::bind(std::move(handler), lt::storage_error()));
    }

    void async_release_files(Index, Handler<> handler) override { ReplyIfAsked(std::move(handler)); }
    std::vector<lt::open_file_state> get_status(Index) const override { return {}; }
    void update_stats_counters(lt::counters&) const override {}
    void submit_jobs() override {}
    void settings_updated() override {}

private:
    using Lane = Queue<std::function<void()>>;

    // Drafts are filed under the attempt and finished pieces under the key, so two attempts at one
    // torrent write apart but can read the same pieces.
    struct Stored {
        const lt::file_storage* layout;
        std::string attempt;
        std::string key;
    };

    // For the network thread only, as it reads `torrents_`. The result copies the names and the
    // size, so a job can outlast the torrent's entry.
    StoredPiece PieceOf(Index index, lt::piece_index_t piece) const {
        const Stored& torrent = torrents_.at(index);
        return {*cache_,
                {.owner = torrent.attempt, .index = static_cast<int>(piece)},
                torrent.key,
                torrent.layout->piece_size(piece)};
    }

    /// A job has to move its handler on into the reply: what a handler holds may only die on the network thread.
    template <typename Job>
    void Run(lt::piece_index_t piece, Job job) {
        const auto task = MakeTask(std::move(job));
        // Pieces 4 and 6 share lane 0, and piece 5 takes lane 1, whichever torrent they belong to.
        // If the lane refuses the job, it runs right here, so its handler still gets an answer.
        if (!lanes_[static_cast<int>(piece) % kLaneCount].TryPush(task)) {
            task();
        }
    }

    /// Runs `last` once every lane has done what it has been given so far.
    void AfterAllLanes(std::function<void()> last) {
        // A shared pointer runs its deleter even for null, once the last copy is gone. Each lane
        // holds a copy in an empty job behind its earlier work, so `last` runs on the thread that
        // drops the final one; if no lane accepts a job, that is the caller, at the end of this
        // function.
        const auto barrier = std::shared_ptr<void>(nullptr, [last = std::move(last)](void*) { last(); });
        for (Lane& lane : lanes_) {
            lane.TryPush([barrier] {});
        }
    }

    template <typename Function>
    void Reply(Function function) {
        boost::asio::post(network_, std::move(function));
    }

    void ReplyIfAsked(Handler<> handler) {
        if (handler) {
            Reply(std::move(handler));
        }
    }

    void CountWritten(int bytes) {
        unwritten_ -= bytes;
        // Peers resume at 16 MiB, half the limit, so that they are not stopped again by the very
        // next block.
        if (unwritten_ > kMaxUnwrittenBytes / 2) {
            return;
        }
        // The list is emptied before the calls, so an observer that leads to another write can be
        // held back anew without disturbing this loop. Peers that are gone by now fail to lock and
        // are skipped.
        for (const auto& waiting : std::exchange(heldBack_, {})) {
            if (const auto observer = waiting.lock()) {
                observer->on_disk();
            }
        }
    }

    lt::io_context& network_;
    const std::shared_ptr<PieceCache> cache_;
    std::map<Index, Stored> torrents_;
    Index nextIndex_{0};
    std::int64_t unwritten_ = 0;
    /// The peers that have stopped receiving until the disk catches up.
    std::vector<std::weak_ptr<lt::disk_observer>> heldBack_;
    std::array<Lane, kLaneCount> lanes_;
    // Declared after the lanes, so the queues exist before any worker starts.
    TaskGroup workers_;
};

}  // namespace

std::unique_ptr<lt::disk_interface> MakePieceStorage(lt::io_context& network, std::shared_ptr<PieceCache> cache) {
    return std::make_unique<PieceStorage>(network, std::move(cache));
}

std::string SavePathOfAttempt(const std::string& attempt) {
    // Nothing is stored at this path; it only carries the attempt's name through the engine to
    // new_torrent.
    return "/" + attempt;
}

std::string KeyOfTorrent(const lt::sha1_hash& hash) {
    // The hash's to_string gives its 20 raw bytes, which become 40 hex digits that can stand in a
    // file name.
    return EncodeHex(hash.to_string());
}

}  // namespace tovrel::swarm
