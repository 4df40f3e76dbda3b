#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Clock.h"

namespace tovrel::bench {

/// What a figure should reach: its ratio to the peer's where there is a peer, else the figure itself.
struct Goal {
    enum class Kind { AtLeast, AtMost };

    Kind kind;
    double bound;
    /// With a peer, the row also meets its goal when the figure itself is beyond this, in the row's unit.
    std::optional<double> orFigure;
};

inline Goal AtLeast(double bound) {
    return {Goal::Kind::AtLeast, bound};
}

/// At least `bound` of the peer, or else more than `figure` in the row's unit.
inline Goal AtLeastOrAbove(double bound, double figure) {
    return {Goal::Kind::AtLeast, bound, figure};
}

inline Goal AtMost(double bound) {
    return {Goal::Kind::AtMost, bound};
}

/// One line of the report.
struct Row {
    std::string what;
    std::string unit;
    double figure = 0;
    /// Who did the same work in the same run, if anyone.
    std::string peer;
    double peerFigure = 0;
    std::optional<Goal> goal;
};

void Report(const Row& row);

/// How long `work` takes.
double Seconds(const std::function<void()>& work);
/// The value below which that fraction of the samples lies.
double Percentile(std::vector<double> samples, double fraction);
/// The median of several measurements.
double Median(int runs, const std::function<double()>& measure);

bool Register(const char* name, void (*benchmark)());

}  // namespace tovrel::bench

/// Defines a benchmark, which measures and calls `Report` for each of its rows.
#define BENCHMARK(name)                                                           \
    static void name();                                                           \
    static const bool k##name##Registered = tovrel::bench::Register(#name, name); \
    static void name()
