/*
 * Admission rests on counts of running jobs: `Admits` only reads them, so a job that starts must
 * be added, and later removed with the same priority and key.
 */
#include "stream/Workload.h"

#include <algorithm>

namespace tovrel::stream {

namespace {

// The three limits below add up to 9, so this shared one of 7 can refuse a job whose own priority
// has room.
constexpr int kNonUrgentLimit = Workload::kWorkers - 1;
constexpr int kAheadLimit = 6;
constexpr int kWarmLimit = 2;
constexpr int kBackgroundLimit = 1;

}  // namespace

int Workload::AheadLimit(const File& file) {
    const auto* const source = dynamic_cast<const remote::ReadAheadFS*>(file.fs.get());
    // A source that reports 0 still gets 1 job, and one that reports 20 gets 6.
    return source ? std::clamp(source->ReadAheadConcurrency(), 1, kAheadLimit) : kAheadLimit;
}

bool Workload::Admits(Priority priority, const std::string& key, int aheadLimit) const {
    if (priority == Priority::Urgent) {
        return true;
    }
    if (ahead_ + warm_ + background_ >= kNonUrgentLimit) {
        return false;
    }
    if (priority == Priority::Ahead) {
        const auto ofFile = aheadByFile_.find(key);
        return ahead_ < kAheadLimit && (ofFile == aheadByFile_.end() || ofFile->second < aheadLimit);
    }
    return priority == Priority::Warm ? warm_ < kWarmLimit : background_ < kBackgroundLimit;
}

void Workload::Count(Priority priority, const std::string& key, int change) {
    switch (priority) {
        case Priority::Urgent: break;
        case Priority::Ahead:
            ahead_ += change;
            // Dropped with its last job, so `Admits` reads a missing key as none running.
            if ((aheadByFile_[key] += change) == 0) {
                aheadByFile_.erase(key);
            }
            break;
        case Priority::Warm: warm_ += change; break;
        case Priority::Background: background_ += change; break;
    }
}

}  // namespace tovrel::stream
