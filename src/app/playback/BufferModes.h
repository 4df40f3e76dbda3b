#pragma once

#include <memory>
#include <string>

#include "app/playback/Playback.h"

namespace tovrel::app {

/// Normal streaming, extra buffering, and the full download that saves the playing video while it plays.
class BufferModes {
public:
    BufferModes(const Services& services, const CurrentSource& source, const Playback& playback)
        : services_(services), source_(source), playback_(playback) {}

    /// The `buffer-mode` action. Never waits.
    void setBufferMode(const Request& request);
    /// Cancels the download and waits until its temporary file is gone.
    void Close();

private:
    /// `query` and `saved` are guarded by the main lock.
    struct FullDownload {
        std::shared_ptr<SeekSession> session;
        CancelScope scope;
        std::uint64_t query;
        /// The published file; empty until there is one.
        std::string saved;
    };

    void SelectFullDownloadLocked(const MainLock& lock, std::uint64_t query);
    void runFullDownload(const std::shared_ptr<FullDownload>& download);
    Result<void> saveFullDownload(FullDownload& download);
    void downloadEventLocked(const MainLock& lock, const FullDownload& download, std::string_view state,
                             std::string_view text, std::int64_t bytes = 0) const;
    void AnnounceSavedLocked(const MainLock& lock, const FullDownload& download) const;

    const Services& services_;
    const CurrentSource& source_;
    const Playback& playback_;

    std::shared_ptr<FullDownload> fullDownload_;
    TaskGroup tasks_;
};

}  // namespace tovrel::app
