/*
 * Ties the block cache, the scheduler and the loopback server together behind one object. A
 * registered file is reached by its URL, through a capture or through a Reader, and these share
 * the same scheduler and cache. Captures and downloads run in a scope that ends with the caller's
 * context or with the scheduler, whichever is first. Start brings up the server, and Close stops
 * the scheduler before the server.
 */
#include "stream/Store.h"

#include <algorithm>

#include "base/FileSystem.h"
#include "stream/BlockCache.h"
#include "stream/FileContent.h"
#include "stream/LoopbackServer.h"
#include "stream/Scheduler.h"

namespace tovrel::stream {

namespace {

using Budget = CaptureRecord::Budget;
using IfRegistered = LoopbackServer::IfRegistered;

constexpr ReadPolicy kStartupCapture{Priority::Urgent, false};
constexpr ReadPolicy kWarmCapture{Priority::Warm, false};

}  // namespace

// Holds the parts in order of dependence: the scheduler refers to the cache, and the server to
// both, so they are built in this order and destroyed in reverse.
struct Store::Parts {
    Parts(const std::string& folder, std::int64_t diskLimit) : cache(folder, diskLimit) {}

    /// A child of `context` that also ends when the store closes.
    CancelScope NewScope(const Context& context) const {
        CancelScope scope(context);
        scope.EndWith(scheduler.context());
        return scope;
    }

    File Register(std::shared_ptr<remote::FS> source, const remote::Entry& entry, IfRegistered ifRegistered) {
        // Done first, so that both the key and the registered file use the view of this entry.
        if (auto* const viewable = dynamic_cast<remote::EntryFS*>(source.get())) {
            source = viewable->ForEntry(entry);
        }
        const File file{source, entry, Key(*source, entry)};
        server.Register(file, ifRegistered);
        return file;
    }

    stream::Capture NewCapture(const Context& context, const File& file, ReadPolicy policy, Budget budget) {
        return server.Register(std::make_shared<CaptureRecord>(NewScope(context), file, policy, budget));
    }

    BlockCache cache;
    Scheduler scheduler{cache};
    LoopbackServer server{scheduler, cache.folder()};
};

Store::Store(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

Result<std::unique_ptr<Store>> Store::New(const std::string& folder, std::int64_t diskLimit) {
    // Makes the folder first, so that a failure is returned before the cache and the workers
    // exist.
    TRY(MakeFolders(folder));
    return std::unique_ptr<Store>(new Store(std::make_unique<Parts>(folder, diskLimit)));
}

Store::~Store() {
    Close();
}

Result<void> Store::Start() {
    return parts_->server.Start();
}

void Store::Close() {
    // Ends the scopes made by NewScope and the waits for blocks, so that reads in progress let go
    // before the server is closed.
    parts_->scheduler.Close();
    parts_->server.Close();
}

File Store::Register(std::shared_ptr<remote::FS> source, const remote::Entry& entry) {
    return parts_->Register(std::move(source), entry, IfRegistered::Replace);
}

File Store::RegisterBackground(std::shared_ptr<remote::FS> source, const remote::Entry& entry) {
    return parts_->Register(std::move(source), entry, IfRegistered::Keep);
}

std::string Store::URL(const File& file, bool background) const {
    return parts_->server.URL(file, background);
}

void Store::ServeFile(http::ResponseWriter& writer, const http::ServerRequest& request, const File& file,
                      std::string_view contentType) {
    if (!request.IsGetOrHead()) {
        return writer.Send(405);
    }
    writer.headers().Set("Content-Type", contentType);
    FileContent content(parts_->scheduler, parts_->cache.folder(), request.context, file, kForeground);
    http::ServeContent(writer, request, content, file.entry.modified);
}

Reader Store::NewReader(const Context& context, const File& file, ReadPolicy policy) {
    return Reader(parts_->scheduler, context, file, policy);
}

Capture Store::Capture(const Context& context, const File& file) {
    return parts_->NewCapture(context, file, kWarmCapture, Budget::Limited);
}

Capture Store::CaptureStartup(const Context& context, const File& file) {
    return parts_->NewCapture(context, file, kStartupCapture, Budget::Limited);
}

Capture Store::SourceURL(const Context& context, const File& file) {
    return parts_->NewCapture(context, file, kWarmCapture, Budget::None);
}

// A watched file in the foreground reads far ahead at a player's priority; in the background it
// ranks below the warm captures.
Capture Store::WatchedURL(const Context& context, const File& file, bool background) {
    return parts_->NewCapture(context, file, background ? kBackground : kForeground, Budget::None);
}

void Store::Warm(const File& file) {
    parts_->scheduler.Warm(file);
}

Result<void> Store::Prefetch(const Context& context, const File& file, std::int64_t from, std::int64_t to) {
    return parts_->scheduler.Prefetch(context, file, from, to);
}

void Store::SetResilient(bool on) {
    parts_->scheduler.SetResilient(on);
}

bool Store::AllCached(const File& file, const std::vector<std::int64_t>& blocks) const {
    const auto isCached = [&](std::int64_t index) {
        return file.HasBlock(index) && parts_->cache.Contains(file, index);
    };
    // all_of is true of an empty list, which must not pass for cached.
    return !blocks.empty() && std::ranges::all_of(blocks, isCached);
}

Hold Store::Pin(const File& file, const std::vector<std::int64_t>& blocks) {
    std::vector<BlockName> names;
    for (const std::int64_t index : blocks) {
        names.push_back(file.NameOf(index));
    }
    return parts_->cache.folder().Pin(std::move(names));
}

void Store::Prune() {
    parts_->cache.folder().Prune();
}

Result<Hold> Store::Download(const Context& context, const File& file, const OpenFile& local,
                             const std::function<void(std::int64_t)>& progress) {
    const CancelScope scope = parts_->NewScope(context);
    TRY_ASSIGN(const auto copy, SavedCopy::Over(local));
    // Added before any byte is written, so that blocks can be served from the copy as it grows. An
    // early return drops the hold.
    Hold serving = parts_->cache.AddCopy(file, copy);

    Reader reader = NewReader(scope.context(), file, kSaving);
    // Next returns at least one byte here, because the reader's position equals available() and
    // lies below the size.
    while (copy->available() < file.entry.size) {
        TRY_ASSIGN(const std::string_view bytes, reader.Next());
        TRY(copy->Append(bytes));
        if (progress) {
            progress(copy->available());
        }
    }
    // Covers a context that ended after the last block, and an empty file, for which the loop
    // never runs.
    TRY(scope.context().Check());
    // Syncs through the caller's descriptor; the copy's is a duplicate of it, so its writes are
    // included.
    TRY(local.Sync());
    return serving;
}

int Store::Active() const {
    return parts_->scheduler.Active();
}

std::int64_t Store::Fetched() const {
    return parts_->scheduler.Fetched();
}

}  // namespace tovrel::stream
