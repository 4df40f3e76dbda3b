#include "swarm/QueueTime.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "base/Number.h"
#include "support/Test.h"

namespace tovrel::swarm {
namespace {

/// Feeds a download of these bytes a second, sampled five times a second as the download's survey does, with the
/// engine's average, which it moves once a second by a fifth of the way to that second's bytes. Gives the queue time
/// at the end of each second.
std::vector<int> QueueTimes(const std::vector<std::int64_t>& bytesPerSecond,
                            std::optional<std::int64_t> taken = std::nullopt) {
    QueueTime queue;
    TimePoint now;
    std::int64_t received = 0;
    std::int64_t average = 0;
    std::vector<int> seconds;
    for (const std::int64_t rate : bytesPerSecond) {
        for (int sample = 0; sample < 5; ++sample) {
            now += 200ms;
            received += rate / 5;
            queue.Sample(now, received, average, taken);
        }
        average = (average * 4 + rate) / 5;
        seconds.push_back(queue.seconds());
    }
    return seconds;
}

TEST(QueueTime, GrowsWhileTheEnginesAverageLagsAndReturnsToTheUsual) {
    constexpr std::int64_t kRate = 2 * kMiB;
    const std::vector<int> steady = QueueTimes(std::vector<std::int64_t>(20, kRate));
    EXPECT_EQ(steady.front(), QueueTime::kUsual) << "no average yet";
    EXPECT_GE(steady[1], 4 * QueueTime::kUsual);
    EXPECT_TRUE(std::ranges::is_sorted(steady.begin() + 1, steady.end(), std::greater()));
    EXPECT_EQ(steady.back(), QueueTime::kUsual);

    const std::vector<std::int64_t> jumpRates = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, kRate};
    const std::vector<int> jump = QueueTimes(jumpRates);
    EXPECT_EQ(jump.back(), QueueTime::kMost);
    // Peers that say what they take bound it by that alone: the average is far behind a peer that has just begun.
    EXPECT_GT(QueueTimes(jumpRates, 2000).back(), QueueTime::kMost);

    // A download that stops, or slows down, needs no more than the usual.
    const std::vector<int> stopped = QueueTimes({kRate, kRate, kRate, 0, 0});
    EXPECT_EQ(stopped.back(), QueueTime::kUsual);
    const std::vector<int> slower = QueueTimes({0, kRate, kRate, kRate, kRate, kRate, kRate, kRate, kRate / 4});
    EXPECT_EQ(slower.back(), QueueTime::kUsual);
}

TEST(QueueTime, NeverQueuesMoreThanPeersTake) {
    // The engine's average has nearly caught up with the rate when the rate grows eightfold.
    std::vector<std::int64_t> rates(10, 512 * kKiB);
    rates.push_back(4 * kMiB);
    const struct {
        std::optional<std::int64_t> taken;
        int seconds;
    } cases[] = {{std::nullopt, 27}, {2000, 27}, {512, 16}, {100, QueueTime::kUsual}};
    for (const auto& [taken, seconds] : cases) {
        EXPECT_EQ(QueueTimes(rates, taken).back(), seconds) << taken.value_or(0);
    }
}

}  // namespace
}  // namespace tovrel::swarm
