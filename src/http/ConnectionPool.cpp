/*
 * Lends libcurl handles by origin and keeps returned ones for reuse. `busy_` counts the handles
 * lent out and `idle_` holds the rest, both under `mutex_`. There is no timer: handles that are
 * too old or too many are dropped when `Take`, `GiveBack` or `Close` next runs.
 */
#include "http/ConnectionPool.h"

#include <algorithm>

#include "http/CurlHandle.h"

namespace tovrel::http {

ConnectionPool::ConnectionPool(ClientOptions options) : options_(std::move(options)) {}

ConnectionPool::~ConnectionPool() = default;

Result<std::unique_ptr<CurlHandle>> ConnectionPool::Take(const Context& context, const std::string& origin) {
    // Declared before the lock so that it is destroyed after it: the handles in it then close
    // without holding up other tasks.
    std::list<Idle> surplus;
    std::unique_lock lock(mutex_);
    TRY(changed_.Wait(context, lock,
                      [&] { return !options_.connectionsPerHost || busy_[origin] < *options_.connectionsPerHost; }));
    // Expired handles must leave the list before the search below, or one of them could be lent
    // again.
    surplus = TakeSurplusLocked();

    std::unique_ptr<CurlHandle> handle;
    if (const auto kept = std::ranges::find(idle_, origin, &Idle::origin); kept != idle_.end()) {
        handle = std::move(kept->handle);
        idle_.erase(kept);
    } else {
        TRY_ASSIGN(handle, CurlHandle::Create());
    }
    // Counted only once a handle is in hand, so that a failed `Create` does not use up a turn at
    // the origin.
    ++busy_[origin];
    return handle;
}

void ConnectionPool::GiveBack(const std::string& origin, std::unique_ptr<CurlHandle> handle, bool connected) {
    std::list<Idle> surplus;
    std::lock_guard lock(mutex_);
    if (--busy_[origin] == 0) {
        busy_.erase(origin);
    }
    // Handles with a live connection go to the front, where the search in `Take` finds them first
    // and the limits reach them last.
    idle_.insert(connected ? idle_.begin() : idle_.end(), Idle{origin, std::move(handle), Clock::now()});
    surplus = TakeSurplusLocked();
    // Tasks waiting for different origins share one condition, so waking a single one might pick a
    // task that still cannot go on.
    changed_.NotifyAll();
}

void ConnectionPool::Close() {
    // Canceling comes first, since `TakeSurplusLocked` then sees the context as done and gives up
    // every idle handle. Handles given back later are dropped in the same way.
    scope_.Cancel();
    std::list<Idle> surplus;
    std::lock_guard lock(mutex_);
    surplus = TakeSurplusLocked();
}

std::list<ConnectionPool::Idle> ConnectionPool::TakeSurplusLocked() {
    std::list<Idle> surplus;
    std::map<std::string, int> keptByOrigin;
    int kept = 0;
    for (auto next = idle_.begin(); next != idle_.end();) {
        // The iterator moves on before the splice, which carries the node into the other list.
        const auto idle = next++;
        const bool fits =
            kept < options_.idleConnections && keptByOrigin[idle->origin] < options_.idleConnectionsPerHost;
        // Only kept handles count towards the limits. With two allowed per host, the third fresh
        // one for an origin is surplus, while a later one for another origin may still fit.
        if (fits && !context().Done() && Clock::now() - idle->since < options_.idleLimit) {
            ++kept;
            ++keptByOrigin[idle->origin];
        } else {
            surplus.splice(surplus.end(), idle_, idle);
        }
    }
    return surplus;
}

}  // namespace tovrel::http
