#pragma once

#include <atomic>
#include <cstdint>

#include "app/MainLock.h"

namespace tovrel::app {

/// Keeps actions of one kind in the order sent although each runs on a task of its own: an action is numbered as it
/// arrives, and gives way if a later one has overtaken it.
class Turns {
public:
    enum class Turn : std::uint64_t {};

    Turn Next() { return Turn{++given_}; }

    /// False when a later turn has taken effect already.
    bool TakeLocked(const MainLock&, Turn turn) {
        if (turn < taken_) {
            return false;
        }
        taken_ = turn;
        return true;
    }

private:
    std::atomic<std::uint64_t> given_ = 0;
    Turn taken_{};
};

}  // namespace tovrel::app
