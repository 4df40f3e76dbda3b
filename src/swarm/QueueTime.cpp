#include "swarm/QueueTime.h"

#include <algorithm>
#include <cmath>

#include "base/Number.h"

namespace tovrel::swarm {
namespace {

constexpr auto kRecent = 1s;
/// Below the requests that peers take at once: transmission-daemon takes some 500, drops the next without a word, and
/// the engine waits seconds for that one before it asks the peer for more than one at a time, again for seconds. What
/// the usual queue time asks of a fast peer stays the engine's affair.
constexpr double kMostQueuedBytes = 400 * 16 * kKiB;

}  // namespace

void QueueTime::Sample(TimePoint now, std::int64_t received, std::int64_t averageRate) {
    samples_.emplace_back(now, received);
    // Keeps the newest sample that is a whole span old, so that the rate always covers one.
    while (samples_.size() > 2 && now - samples_[1].first >= kRecent) {
        samples_.pop_front();
    }
    const auto [then, before] = samples_.front();
    const double span = ToSeconds(now - then);
    if (span < ToSeconds(kRecent) / 2 || averageRate <= 0) {
        seconds_ = kUsual;
        return;
    }
    const double recentRate = static_cast<double>(received - before) / span;
    const double lag = recentRate / static_cast<double>(averageRate);
    const int most = recentRate > 0 ? static_cast<int>(std::min<double>(kMost, kMostQueuedBytes / recentRate)) : kMost;
    seconds_ = std::clamp(static_cast<int>(std::lround(kUsual * lag)), kUsual, std::max(kUsual, most));
}

}  // namespace tovrel::swarm
