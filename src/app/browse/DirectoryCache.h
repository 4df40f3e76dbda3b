#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/SourceOwner.h"
#include "app/browse/ListingFile.h"
#include "base/LruCache.h"
#include "base/Semaphore.h"
#include "base/TaskGroup.h"

namespace tovrel::app {

/// The folder listings of one source, kept in memory and in the data folder. Callers that miss at the same time share
/// one fetch, which ends when the last of them gives up. Thread-safe; the destructor waits for the fetches.
class DirectoryCache {
public:
    /// How old a listing may be for browsing.
    static constexpr Duration kLifetime = 5min;

    /// Background fetches run two at a time; a foreground one never waits for them.
    enum class Urgency { Foreground, Background };

    struct Options {
        /// The data folder.
        std::string root;
        /// Listings on disk are written but never read.
        bool freshOnly = false;
        /// Called, on a fetch's task, for each listing written to disk.
        std::function<void()> written = [] {};
        Duration fetchTimeout = 25s;
    };

    /// Keeps the source open for as long as the cache exists.
    DirectoryCache(SourceOwner source, Options options);

    /// The Unix nanoseconds of that long ago, for `GetSince`.
    static std::int64_t Ago(Duration age);

    /// What memory or the disk holds, however old.
    std::optional<Listing> Cached(const std::string& folder);
    /// The held listing unless it is from before `oldest`, else a fresh one.
    Result<Rows> GetSince(const Context& context, const std::string& folder, Urgency urgency, std::int64_t oldest);

    /// Cancels the fetches, without waiting, and refuses new ones. Held listings are still served.
    void Close() { fetches_.Cancel(); }
    /// Ends with `Close`.
    const Context& context() const { return fetches_.context(); }

private:
    struct Flight {
        CancelScope scope;
        int waiters = 0;
        std::optional<Result<Rows>> result;
    };

    std::shared_ptr<Flight> StartFlightLocked(const std::string& folder, Urgency urgency);
    Result<Rows> Await(const Context& context, std::unique_lock<std::mutex>& lock, const std::string& folder,
                       const std::shared_ptr<Flight>& flight);
    Result<Rows> Fetch(const Context& context, const std::string& folder, Urgency urgency);
    void RememberLocked(const std::string& folder, const Listing& listing);

    const SourceOwner source_;
    const Options options_;
    Semaphore background_;

    std::mutex mutex_;
    Condition landed_;
    LruCache<std::string, Listing> listings_;
    std::map<std::string, std::shared_ptr<Flight>> flights_;

    TaskGroup fetches_;
};

}  // namespace tovrel::app
