/*
 * Prints measured figures as a table and runs the registered benchmarks. Static initialisers call
 * `Register` to fill a map before `main` starts. `main` then launches this executable again for
 * each name that matches, one after another, and that child looks its function up in its own copy
 * of the map. The benchmark calls `Report`, which writes to the standard output that the child
 * shares with its parent. A missed goal is only text in its row and leaves the exit status alone.
 */
#include "bench/Bench.h"

#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>

#include <fmt/core.h>

#include "base/Log.h"
#include "base/Process.h"
#include "base/Text.h"
#include "support/Must.h"

namespace tovrel::bench {

namespace {

/// The option that runs one benchmark, by its name, in this process.
constexpr const char* kOne = "--one";

// The map is built on first use, because `Register` runs while the statics of other source files
// are initialised, in an order that C++ leaves open.
std::map<std::string, void (*)()>& Benchmarks() {
    static std::map<std::string, void (*)()> benchmarks;
    return benchmarks;
}

std::string Figure(double value, const std::string& unit) {
    // Keeps about three digits: 1.234 gives 1.23, 12.34 gives 12.3 and 123.4 gives 123.
    return fmt::format("{:.{}f} {}", value, value >= 100 ? 0 : value >= 10 ? 1 : 2, unit);
}

void PrintColumns(std::string_view what, std::string_view figure, std::string_view peer, std::string_view ratio,
                  std::string_view goal) {
    fmt::print("{:<58} {:>13}  {:<34} {:>6}  {}\n", what, figure, peer, ratio, goal);
    // Without the flush, a header redirected to a file would wait in this process's buffer and
    // come out after the children's rows.
    std::fflush(stdout);
}

}  // namespace

void Report(const Row& row) {
    const bool compared = !row.peer.empty();
    const double judged = compared ? row.figure / row.peerFigure : row.figure;
    std::string goal;
    if (row.goal) {
        const bool atLeast = row.goal->kind == Goal::Kind::AtLeast;
        const auto& beyond = row.goal->orFigure;
        // This second way to meet a goal needs a peer: with `AtLeastOrAbove(0.8, 100)`, 120
        // against a peer's 200 is only 0.60x, yet the goal is met.
        const bool figureMet = compared && beyond && (atLeast ? row.figure > *beyond : row.figure < *beyond);
        const bool met = figureMet || (atLeast ? judged >= row.goal->bound : judged <= row.goal->bound);
        goal = fmt::format("{} {}{}", atLeast ? ">=" : "<=", row.goal->bound, compared ? "x" : " " + row.unit);
        if (compared && beyond) {
            goal += fmt::format(" or {} {} {}", atLeast ? ">" : "<", *beyond, row.unit);
        }
        goal += met ? ": met" : ": MISSED";
    }
    PrintColumns(row.what, Figure(row.figure, row.unit),
                 compared ? row.peer + " " + Figure(row.peerFigure, row.unit) : "",
                 compared ? fmt::format("{:.2f}x", judged) : "", goal);
}

double Seconds(const std::function<void()>& work) {
    const TimePoint start = Clock::now();
    work();
    return ToSeconds(Clock::now() - start);
}

double Percentile(std::vector<double> samples, double fraction) {
    std::ranges::sort(samples);
    // The index is cut down, not interpolated: 5 samples at 0.5 give index 2, the middle one, and
    // a fraction of 1 is held to the last. With no samples, `at` throws.
    return samples.at(std::min(samples.size() - 1, static_cast<std::size_t>(fraction * samples.size())));
}

double Median(int runs, const std::function<double()>& measure) {
    std::vector<double> samples(runs);
    std::ranges::generate(samples, measure);
    return Percentile(std::move(samples), 0.5);
}

bool Register(const char* name, void (*benchmark)()) {
    return Benchmarks().emplace(name, benchmark).second;
}

}  // namespace tovrel::bench

int main(int argc, char** argv) {
    using namespace tovrel;

    std::signal(SIGPIPE, SIG_IGN);
    const auto& benchmarks = bench::Benchmarks();
    if (argc == 3 && std::string_view(argv[1]) == bench::kOne) {
        const auto found = benchmarks.find(argv[2]);
        if (found == benchmarks.end()) {
            return 2;
        }
        try {
            found->second();
        } catch (const std::exception& failure) {
            Log("{} failed: {}", found->first, failure.what());
            return 1;
        }
        return 0;
    }
    bench::PrintColumns("", "Tovrel", "peer", "ratio", "goal");
    // Each benchmark runs in a process of its own, so that no row sees the memory, threads or application that an
    // earlier one left behind.
    int status = 0;
    for (const auto& [name, benchmark] : benchmarks) {
        // The argument may match anywhere in a name: `Far` picks `FarFtp`, `FarHttp`, `FarSftp`
        // and also `TorrentWholeFromAFarPeer`.
        if (argc < 2 || Contains(name, argv[1])) {
            Process child = Must(Process::Start({.arguments = {"/proc/self/exe", bench::kOne, name},
                                                 .output = STDOUT_FILENO,
                                                 .errors = STDERR_FILENO}));
            if (const auto finished = child.Wait(); !finished) {
                Log("{} failed: {}", name, finished.error().text());
                status = 1;
            }
        }
    }
    return status;
}
