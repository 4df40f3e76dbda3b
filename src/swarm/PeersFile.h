#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "base/Clock.h"

namespace tovrel::swarm {

/// The addresses in a peers file; none when it is missing, malformed, too large or more than a week old.
std::vector<std::string> ReadPeersFile(const std::string& path);

/// Remembers the peers that delivered data, so that the next open of a torrent reaches them at once. Thread-safe.
class PeersFile {
public:
    explicit PeersFile(std::string path) : path_(std::move(path)) {}

    /// Whether the last save is long enough ago for a routine one.
    bool Due() const { return Clock::now() >= nextSave_.load(); }
    /// Takes the addresses fastest first. Does nothing without any, or while another save runs. Failures are silent.
    void Save(std::vector<std::string> addresses);

private:
    const std::string path_;
    std::mutex saving_;
    std::atomic<TimePoint> nextSave_ = TimePoint::min();
};

}  // namespace tovrel::swarm
