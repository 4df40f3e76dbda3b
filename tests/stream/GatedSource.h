/*
 * Each read is logged by its block index and then waits until the gate opens or its context ends;
 * one that is let through returns pattern bytes. Tests start work against a shut gate, compare the
 * waiting indexes with what they expect, and open the gate to let the work finish. One mutex
 * guards the gate, the log and the set of waiting reads.
 */
#pragma once

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "base/Condition.h"
#include "stream/Block.h"
#include "support/Media.h"
#include "support/ScriptedSource.h"

namespace tovrel::stream {

using Indexes = std::vector<std::int64_t>;

/// A source of pattern bytes that logs which blocks are read, and holds each read until the gate is opened.
class GatedSource : public ScriptedSource, public remote::ReadAheadFS {
public:
    enum class Gate { Open, Shut };

    explicit GatedSource(Gate gate, int aheadLimit = 100)
        : ScriptedSource(std::bind_front(&GatedSource::Read, this)), aheadLimit_(aheadLimit), gate_(gate) {}

    int ReadAheadConcurrency() const override { return aheadLimit_; }
    /// Never asked: the source has no streams.
    Result<std::unique_ptr<remote::Stream>> OpenAhead(const Context&, const std::string&, std::int64_t,
                                                      std::int64_t) override {
        return Fail("No streams");
    }

    void Open() {
        std::lock_guard lock(mutex_);
        gate_ = Gate::Open;
        opened_.NotifyAll();
    }

    /// In the order begun.
    Indexes Reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }

    /// Ascending.
    Indexes Waiting() const {
        std::lock_guard lock(mutex_);
        return {waiting_.begin(), waiting_.end()};
    }

private:
    Result<std::string> Read(const Context& context, std::int64_t offset, std::size_t length) {
        std::unique_lock lock(mutex_);
        reads_.push_back(offset / kBlockSize);
        const auto self = waiting_.insert(offset / kBlockSize);
        const auto passed = opened_.Wait(context, lock, [this] { return gate_ == Gate::Open; });
        // Erasing by iterator takes out this read's entry alone; erasing by value would also drop
        // other reads that wait for the same block. It comes before the result is looked at, so a
        // canceled read leaves no entry either.
        waiting_.erase(self);
        lock.unlock();
        TRY(passed);
        return PatternBytes(length, offset);
    }

    const int aheadLimit_;
    mutable std::mutex mutex_;
    Condition opened_;
    Gate gate_;
    Indexes reads_;
    std::multiset<std::int64_t> waiting_;
};

}  // namespace tovrel::stream
