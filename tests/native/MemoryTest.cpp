#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "native/Desktop.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

constexpr auto kPlaying = 90s;
constexpr auto kSampleInterval = 250ms;
/// What the memory held between one small film and a later one may grow by, once the app has played for a while.
constexpr long kLevelGrowthKiB = 24 * 1024;
constexpr int kPairs = 60;

/// The memory that the process holds now, in KiB; 0 once it has gone.
long residentKiB(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

long lowest(const std::vector<long>& samples, std::size_t from, std::size_t to) {
    return *std::min_element(samples.begin() + static_cast<std::ptrdiff_t>(from),
                             samples.begin() + static_cast<std::ptrdiff_t>(to));
}

// What a large film takes is given back once a small one plays: the memory held while a small film plays stays level
// however often the playlist goes from one to the other.
TEST(Memory, LevelsOffWhileThePlaylistSwitchesBetweenLargeAndSmallFilms) {
    const TempFolder films;
    const std::string large = MakeVideo(films / "large.mp4", {.seconds = 1, .size = "3840x2160", .audio = false});
    const std::string small = MakeVideo(films / "small.mp4", {.seconds = 2});
    std::string list;
    for (int pair = 0; pair < kPairs; ++pair) {
        list += large + "\n" + small + "\n";
    }
    const Desktop desktop;
    Peer app = desktop.launch({films.Write("list.m3u", list)});
    ASSERT_TRUE(Eventually([&] { return restarts(app) >= 1; })) << app.Log();

    const pid_t process = app.process().id();
    std::vector<long> samples;
    for (const TimePoint end = Clock::now() + kPlaying; Clock::now() < end;) {
        samples.push_back(residentKiB(process));
        std::this_thread::sleep_for(kSampleInterval);
    }
    ASSERT_GT(restarts(app), 20) << "too few films played to tell";
    ASSERT_NE(samples.back(), 0) << app.Log();

    // The lowest figure of a stretch is that of a small film, after the large one before it has ended.
    const std::size_t third = samples.size() / 3;
    const long middle = lowest(samples, third, 2 * third);
    const long last = lowest(samples, 2 * third, samples.size());
    EXPECT_LT(last - middle, kLevelGrowthKiB) << "from " << middle / 1024 << " MiB to " << last / 1024 << " MiB";
}

}  // namespace
}  // namespace tovrel::native
