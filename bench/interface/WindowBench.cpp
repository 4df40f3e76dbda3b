/*
 * Starts each program as a process of its own, waits for a ready line in its log, then reads its
 * costs from /proc. App and mpv runs alternate, so a slow drift of the machine falls on both, and
 * the medians are reported. The first benchmark reads the film through a delaying relay, the
 * second from disk; the second then measures the app alone, with an empty window and with a paused
 * film.
 */
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "bench/Bench.h"
#include "native/Desktop.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/peers/Nginx.h"
#include "support/peers/Relay.h"

// The app on a real desktop beside the player that it is built on, started the same way on the same 720p film with a
// window of the same size: how soon the first frame shows, and what playing costs.
namespace tovrel::bench {

namespace {

constexpr int kRuns = 3;
constexpr auto kPlayingWindow = 8s;
constexpr auto kIdleWindow = 10s;
constexpr auto kSettling = 2s;
// Must stay the same as the text that kReadyScript writes, or the wait for mpv never sees its
// start.
constexpr auto kReady = "STARTUP_PLAYBACK_READY";

/// Makes the player say when playback starts, as the app does under TOVREL_BENCHMARK.
constexpr auto kReadyScript =
    R"(mp.register_event("playback-restart", function() io.stderr:write("STARTUP_PLAYBACK_READY\n") end))";

/// The processor time that the process has used, in seconds.
double cpuSeconds(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), {});
    // The second field is the program's name in parentheses, which may itself hold spaces or
    // parentheses. Cutting after the last one leaves the state, field 3, in front, hence the index
    // that starts at 3.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // Fields 14 and 15 are user and system time in clock ticks, over all threads but without child
    // processes. With 100 ticks a second, 250 and 50 make 3 s.
    for (int index = 3; fields >> field && index <= 15; ++index) {
        if (index == 14 || index == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/// The most memory that the process has held at once, in MiB.
double peakMemory(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("VmHWM:")) {
            // The line gives kB, and stod skips the blanks before the number and stops at the
            // unit: 204800 kB becomes 200.
            return std::stod(line.substr(6)) / 1024;
        }
    }
    return 0;
}

/// The share of one core that the process uses over that time, in percent.
double cpuPercent(pid_t process, Duration window) {
    const double before = cpuSeconds(process);
    std::this_thread::sleep_for(window);
    // Threads add up, so the result can pass 100: 12 s of processor time within 8 s is 150.
    return 100 * (cpuSeconds(process) - before) / ToSeconds(window);
}

// Launch time is kept in seconds and turned into milliseconds only in the reports.
struct Playing {
    double launchSeconds = 0;
    double cpuPercent = 0;
    double peakMemory = 0;
};

// Takes the process over for a single run. The clock starts once the argument has been built, so
// what launching does before it returns is left out, for the app and mpv alike.
Playing play(Peer peer) {
    const TimePoint start = Clock::now();
    Playing playing;
    if (!Eventually([&] { return peer.Log().find(kReady) != std::string::npos; })) {
        throw std::runtime_error("no first frame:\n" + peer.Log());
    }
    playing.launchSeconds = ToSeconds(Clock::now() - start);
    const pid_t process = peer.process().id();
    playing.cpuPercent = cpuPercent(process, kPlayingWindow);
    // Read after the playing window, so the peak covers startup and those 8 s of playback.
    playing.peakMemory = peakMemory(process);
    return playing;
}

// The member pointer picks the figure, so one function serves all three; with three runs, a single
// odd one does not set the result.
double median(const std::vector<Playing>& runs, double Playing::*figure) {
    std::vector<double> values;
    for (const Playing& run : runs) {
        values.push_back(run.*figure);
    }
    return Percentile(values, 0.5);
}

}  // namespace

BENCHMARK(WindowFromFarHttp) {
    const TempFolder site;
    MakeVideo(site / "film.mkv", {.seconds = 60, .size = "1280x720", .rate = 30});
    const std::string script = site.Write("ready.lua", kReadyScript);
    const Nginx nginx(site.path());
    const Relay relay(nginx.port(), 40ms);
    // The address names the relay's port; with the server's own port the 40 ms would be lost.
    const std::string url = "http://127.0.0.1:" + std::to_string(relay.port()) + "/film.mkv";
    const native::Desktop desktop;
    std::vector<Playing> ours, peers;
    for (int run = 0; run < kRuns; ++run) {
        // A folder of its own each time, so that the cache is cold.
        const TempFolder data;
        ours.push_back(play(desktop.launch({"--data-dir", data.path(), url})));
        // Without its configuration mpv ignores the user's settings, and gpu-sw lets it accept a
        // software renderer.
        peers.push_back(play(desktop.run(
            {"mpv", "--no-config", "--vo=gpu", "--gpu-sw=yes", "--geometry=1180x664", "--script=" + script, url})));
    }
    Report({.what = "Launch to the first frame of a film 40 ms away over HTTP",
            .unit = "ms",
            .figure = median(ours, &Playing::launchSeconds) * 1000,
            .peer = "mpv",
            .peerFigure = median(peers, &Playing::launchSeconds) * 1000,
            .goal = AtMost(1.2)});
}

BENCHMARK(WindowPlayback) {
    const TempFolder films;
    const std::string film = MakeVideo(films / "film.mkv", {.seconds = 60, .size = "1280x720", .rate = 30});
    const std::string script = films.Write("ready.lua", kReadyScript);
    const native::Desktop desktop;
    std::vector<Playing> ours, peers;
    for (int run = 0; run < kRuns; ++run) {
        ours.push_back(play(desktop.launch({film})));
        peers.push_back(play(desktop.run(
            {"mpv", "--no-config", "--vo=gpu", "--gpu-sw=yes", "--geometry=1180x664", "--script=" + script, film})));
    }
    // This report and the next two draw on the same runs.
    Report({.what = "Launch to the first frame of a 720p film",
            .unit = "ms",
            .figure = median(ours, &Playing::launchSeconds) * 1000,
            .peer = "mpv",
            .peerFigure = median(peers, &Playing::launchSeconds) * 1000,
            .goal = AtMost(1.25)});
    Report({.what = "Processor while playing it",
            .unit = "%",
            .figure = median(ours, &Playing::cpuPercent),
            .peer = "mpv",
            .peerFigure = median(peers, &Playing::cpuPercent),
            .goal = AtMost(1.25)});
    Report({.what = "Peak memory while playing it",
            .unit = "MiB",
            .figure = median(ours, &Playing::peakMemory),
            .peer = "mpv",
            .peerFigure = median(peers, &Playing::peakMemory),
            .goal = AtMost(1.7)});

    Peer empty = desktop.launch({});
    // With no film there is no ready line to wait for, so the window's title tells that the app is
    // up.
    if (!Eventually([&] { return desktop.title() == "Tovrel"; })) {
        throw std::runtime_error("no window:\n" + empty.Log());
    }
    // Keeps the work of starting out of the idle figure.
    std::this_thread::sleep_for(kSettling);
    // Over 10 s, one percent is 0.1 s of processor time, or ten ticks at 100 a second.
    Report({.what = "Processor with an empty window",
            .unit = "%",
            .figure = cpuPercent(empty.process().id(), kIdleWindow),
            .goal = AtMost(1)});

    Peer paused = desktop.launch({film});
    if (!Eventually([&] { return paused.Log().find(kReady) != std::string::npos; })) {
        throw std::runtime_error("no first frame:\n" + paused.Log());
    }
    // Sent only after the ready line, so that the key meets a film already playing.
    desktop.xdotool({"key", "space"});
    // The pause itself takes some work, which should be over before the measurement begins.
    std::this_thread::sleep_for(kSettling);
    Report({.what = "Processor with a paused film",
            .unit = "%",
            .figure = cpuPercent(paused.process().id(), kIdleWindow),
            .goal = AtMost(1)});
}

}  // namespace tovrel::bench
