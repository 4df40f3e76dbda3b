#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace tovrel::inline support {

/// The largest value of a measure while something runs, taken over and over on a thread of its own.
class PeakWatch {
public:
    using Measure = std::function<std::int64_t()>;

    /// The bytes of the files directly in a folder, hidden ones too.
    static Measure FolderBytes(std::string folder);

    explicit PeakWatch(Measure measure);
    PeakWatch(const PeakWatch&) = delete;
    PeakWatch& operator=(const PeakWatch&) = delete;
    ~PeakWatch();

    /// The peak so far, the value now included. Ends the watch.
    std::int64_t Stop();

private:
    void Take();

    const Measure measure_;
    std::int64_t peak_ = 0;
    std::atomic<bool> stopped_ = false;
    std::thread thread_;
};

}  // namespace tovrel::inline support
