#include "bench/Bench.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>

#include <fmt/core.h>

#include "base/Log.h"
#include "base/Text.h"

namespace tovrel::bench {

namespace {

std::map<std::string, void (*)()>& Benchmarks() {
    static std::map<std::string, void (*)()> benchmarks;
    return benchmarks;
}

std::string Figure(double value, const std::string& unit) {
    return fmt::format("{:.{}f} {}", value, value >= 100 ? 0 : value >= 10 ? 1 : 2, unit);
}

void PrintColumns(std::string_view what, std::string_view figure, std::string_view peer, std::string_view ratio,
                  std::string_view goal) {
    fmt::print("{:<58} {:>13}  {:<34} {:>6}  {}\n", what, figure, peer, ratio, goal);
    std::fflush(stdout);
}

}  // namespace

void Report(const Row& row) {
    const bool compared = !row.peer.empty();
    const double judged = compared ? row.figure / row.peerFigure : row.figure;
    std::string goal;
    if (row.goal) {
        const bool atLeast = row.goal->kind == Goal::Kind::AtLeast;
        const bool met = atLeast ? judged >= row.goal->bound : judged <= row.goal->bound;
        goal = fmt::format("{} {}{}: {}", atLeast ? ">=" : "<=", row.goal->bound, compared ? "x" : " " + row.unit,
                           met ? "met" : "MISSED");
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
    bench::PrintColumns("", "Tovrel", "peer", "ratio", "goal");
    int status = 0;
    for (const auto& [name, benchmark] : bench::Benchmarks()) {
        try {
            if (argc < 2 || Contains(name, argv[1])) {
                benchmark();
            }
        } catch (const std::exception& failure) {
            Log("{} failed: {}", name, failure.what());
            status = 1;
        }
    }
    return status;
}
