/*
 * Converts between a file's own time and the time along its joined runs by walking the runs and
 * adding up the lengths already passed.
 */
#include "base/Timeline.h"

#include <algorithm>

namespace tovrel {

double Timeline::Length() const {
    double length = 0;
    for (const Run& run : runs_) {
        length += run.end - run.start;
    }
    return length;
}

double Timeline::Along(double fileTime) const {
    if (!Jumps()) {
        return fileTime;
    }
    double before = 0;
    double along = fileTime;
    for (const Run& run : runs_) {
        // With runs 0–10 and 100–120, file time 105 gives 10 + 5 = 15, and 50, between the two,
        // gives 10.
        if (fileTime >= run.start && fileTime <= run.end) {
            return before + fileTime - run.start;
        }
        // Of a time outside every run, the run that it follows the most closely.
        if (fileTime > run.end) {
            along = before + run.end - run.start;
        }
        before += run.end - run.start;
    }
    return std::min(along, before);
}

double Timeline::FileTime(double along) const {
    if (!Jumps()) {
        return along;
    }
    double before = 0;
    for (const Run& run : runs_) {
        const double length = run.end - run.start;
        // The strict comparison puts a joint at the start of the later run: with runs 0–10 and
        // 100–120, 10 along gives 100, not 10.
        if (along < before + length) {
            return run.start + std::max(along - before, 0.0);
        }
        before += length;
    }
    return runs_.back().end + (along - before);
}

}  // namespace tovrel
