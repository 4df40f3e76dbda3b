#pragma once

#include <vector>

namespace tovrel {

/// The runs of continuous time of a media file, in the player's seconds from its first timestamp. Recordings joined
/// end to end jump in time where one ends and the next begins: the file means its runs one after the other, and that
/// is the time that the window shows and seeks along. With fewer than two runs both times are the same.
class Timeline {
public:
    struct Run {
        double start = 0;
        double end = 0;

        bool operator==(const Run&) const = default;
    };

    Timeline() = default;
    /// Runs in the order of the file, none of them empty.
    explicit Timeline(std::vector<Run> runs) : runs_(std::move(runs)) {}

    const std::vector<Run>& runs() const { return runs_; }
    /// Whether the file jumps in time anywhere.
    bool Jumps() const { return runs_.size() > 1; }
    /// The runs' lengths added up.
    double Length() const;
    /// The time along the runs of a time of the file; one between two runs counts as the end of the earlier one.
    double Along(double fileTime) const;
    /// The time of the file at a time along the runs; past the last run it goes on from its end.
    double FileTime(double along) const;

    bool operator==(const Timeline&) const = default;

private:
    std::vector<Run> runs_;
};

}  // namespace tovrel
