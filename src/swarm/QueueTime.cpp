#include "swarm/QueueTime.h"

#include <algorithm>
#include <cmath>

namespace tovrel::swarm {
namespace {

constexpr auto kRecent = 1s;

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
    seconds_ = std::clamp(static_cast<int>(std::lround(kUsual * lag)), kUsual, kMost);
}

}  // namespace tovrel::swarm
