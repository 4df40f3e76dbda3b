#pragma once

#include <map>
#include <string>

#include "stream/File.h"
#include "stream/Priority.h"

namespace tovrel::stream {

/// Counts the running fetch jobs, and limits those that are not urgent so that a worker is always left for one that is.
/// Not thread-safe.
class Workload {
public:
    static constexpr int kWorkers = 8;

    /// How many read-ahead jobs of the file may run at once.
    static int AheadLimit(const File& file);

    /// Whether another job of that priority may start for the file with that key.
    bool Admits(Priority priority, const std::string& key, int aheadLimit) const;
    void Add(Priority priority, const std::string& key) { Count(priority, key, 1); }
    void Remove(Priority priority, const std::string& key) { Count(priority, key, -1); }

private:
    void Count(Priority priority, const std::string& key, int change);

    int ahead_ = 0;
    int warm_ = 0;
    int background_ = 0;
    std::map<std::string, int> aheadByFile_;
};

}  // namespace tovrel::stream
