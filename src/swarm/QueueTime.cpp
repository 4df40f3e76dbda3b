#include "swarm/QueueTime.h"

#include <algorithm>
#include <cmath>

#include "base/Number.h"

namespace tovrel::swarm {
namespace {

constexpr auto kRecent = 1s;
constexpr std::int64_t kBlockSize = 16 * kKiB;
/// Of the requests that a peer says it takes: transmission-daemon says 512 and drops the 512th.
constexpr double kTakenShare = 0.9;
/// Where peers have said what they take, that bounds the queue time; this only keeps the figure sane while the engine's
/// average is still near nothing.
constexpr double kLongest = 600;

}  // namespace

void QueueTime::Sample(TimePoint now, std::int64_t received, std::int64_t averageRate,
                       std::optional<std::int64_t> taken) {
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
    // The engine sizes the queue by its average, not by the recent rate.
    const double room =
        taken ? kTakenShare * static_cast<double>(*taken * kBlockSize) / static_cast<double>(averageRate) : kMost;
    const int most = static_cast<int>(std::min(kLongest, room));
    seconds_ =
        std::clamp(static_cast<int>(std::lround(std::min(kUsual * lag, kLongest))), kUsual, std::max(kUsual, most));
}

}  // namespace tovrel::swarm
