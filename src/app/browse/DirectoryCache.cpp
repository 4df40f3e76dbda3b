/*
 * Serves folder listings from memory, then from disk, then from the source. GetSince tries Cached
 * first and, when that has nothing recent enough, joins the folder's running Flight or starts one;
 * Await then sleeps until Fetch has delivered or the caller gives up. Fetch fills memory before it
 * writes the file. The mutex guards the listings, the flights and their results, and is not held
 * during disk or source access.
 */
#include "app/browse/DirectoryCache.h"

#include "base/FileSystem.h"
#include "base/Number.h"

namespace tovrel::app {

namespace {

constexpr int kBackgroundFetches = 2;
constexpr std::size_t kMostListings = 512;
constexpr std::size_t kMemoryBudget = 16 * kMiB;

}  // namespace

DirectoryCache::DirectoryCache(SourceOwner source, Options options)
    : source_(std::move(source)),
      options_(std::move(options)),
      background_(kBackgroundFetches),
      listings_(kMostListings, kMemoryBudget) {}

std::int64_t DirectoryCache::Ago(Duration age) {
    return UnixNanoseconds() - std::chrono::nanoseconds(age).count();
}

std::optional<Listing> DirectoryCache::Cached(const std::string& folder) {
    std::unique_lock lock(mutex_);
    if (const Listing* held = listings_.Find(folder)) {
        return *held;
    }
    if (options_.freshOnly) {
        return std::nullopt;
    }
    lock.unlock();
    const auto stored = ReadListingFile(DirectoryFilename(options_.root, *source_.fs(), folder));
    lock.lock();
    // A fetch that landed while the file was being read knows better.
    if (const Listing* held = listings_.Find(folder)) {
        return *held;
    }
    if (stored) {
        // Remembered whatever its age, since GetSince compares the time itself.
        RememberLocked(folder, *stored);
    }
    return stored;
}

Result<Rows> DirectoryCache::GetSince(const Context& context, const std::string& folder, Urgency urgency,
                                      std::int64_t oldest) {
    TRY(context.Check());
    if (const auto held = Cached(folder); held && held->updated >= oldest) {
        return held->rows;
    }

    std::unique_lock lock(mutex_);
    TRY(fetches_.context().Check());
    // Looked up again because a fetch may have landed since Cached let go of the lock. From here
    // the lock is held until Await waits, so two callers cannot start two flights for one folder.
    if (const Listing* held = listings_.Find(folder); held && held->updated >= oldest) {
        return held->rows;
    }
    const auto running = flights_.find(folder);
    const auto flight = running != flights_.end() ? running->second : StartFlightLocked(folder, urgency);
    return Await(context, lock, folder, flight);
}

std::shared_ptr<DirectoryCache::Flight> DirectoryCache::StartFlightLocked(const std::string& folder, Urgency urgency) {
    // The scope hangs on the group and not on the caller, so a first caller who gives up does not
    // end the fetch for those who joined.
    const auto flight = std::make_shared<Flight>(CancelScope(fetches_.context(), options_.fetchTimeout));
    flights_.emplace(folder, flight);
    fetches_.Spawn([this, flight, folder, urgency] {
        Result<Rows> result = Fetch(flight->scope.context(), folder, urgency);
        std::lock_guard lock(mutex_);
        flight->result = std::move(result);
        landed_.NotifyAll();
    });
    return flight;
}

Result<Rows> DirectoryCache::Await(const Context& context, std::unique_lock<std::mutex>& lock,
                                   const std::string& folder, const std::shared_ptr<Flight>& flight) {
    CancelScope wait(context);
    wait.EndWith(fetches_.context());

    ++flight->waiters;
    const Result<void> landed = landed_.Wait(wait.context(), lock, [&] { return flight->result.has_value(); });
    // With two waiters, one giving up leaves 1 and the fetch goes on; the second leaves 0, which
    // cancels it and clears the folder for a new flight. This has to come before TRY, or a failed
    // wait would leave the count too high.
    if (--flight->waiters == 0) {
        flight->scope.Cancel();
        flights_.erase(folder);
    }
    TRY(landed);
    return *flight->result;
}

Result<Rows> DirectoryCache::Fetch(const Context& context, const std::string& folder, Urgency urgency) {
    // Stays empty for a foreground fetch; a background one holds it until the return, file writing
    // included.
    Semaphore::Slot slot;
    if (urgency == Urgency::Background) {
        TRY_ASSIGN(slot, background_.Acquire(context));
    }
    TRY_ASSIGN(auto entries, source_.fs()->List(context, folder));
    TRY(context.Check());

    const Rows rows(std::move(entries));
    {
        std::lock_guard lock(mutex_);
        RememberLocked(folder, {.rows = rows, .updated = UnixNanoseconds()});
    }
    const std::string file = DirectoryFilename(options_.root, *source_.fs(), folder);
    if (WriteListingFile(context, file, rows)) {
        options_.written();
    } else if (!context.Done()) {
        // An earlier listing would otherwise pass for this one.
        std::ignore = Remove(file);
    }
    return rows;
}

void DirectoryCache::RememberLocked(const std::string& folder, const Listing& listing) {
    listings_.Put(folder, listing, folder.size() + listing.rows.Cost());
}

}  // namespace tovrel::app
