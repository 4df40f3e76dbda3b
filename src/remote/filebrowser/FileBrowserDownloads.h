#pragma once

#include <map>
#include <tuple>

#include "remote/HTTPFile.h"
#include "remote/filebrowser/FileBrowserApi.h"

namespace tovrel::remote {

/// The raw downloads of a File Browser session: one `HTTPFile` per version of a file, probed once for all its readers.
/// Thread-safe.
class FileBrowserDownloads {
public:
    explicit FileBrowserDownloads(FileBrowserApi& api) : api_(api), openings_(api.context()) {}

    /// Fails when the file is no longer as it was listed. An opening that fails or is abandoned is tried again.
    Result<std::shared_ptr<HTTPFile>> mediaFile(const Context& context, const Entry& entry);
    /// Once the session has been closed, waits for the openings that this ended.
    void Wait() { openings_.Wait(); }

private:
    /// Path, size and time.
    using Version = std::tuple<std::string, std::int64_t, std::int64_t>;

    struct fbMedia {
        CancelScope opening;
        std::optional<Result<std::shared_ptr<HTTPFile>>> outcome;
        int waiters = 0;
    };

    Result<std::shared_ptr<HTTPFile>> Open(const Context& context, const Entry& entry);
    void ForgetLocked(const Version& version, const std::shared_ptr<fbMedia>& media);

    FileBrowserApi& api_;
    std::mutex mutex_;
    Condition changed_;
    std::map<Version, std::shared_ptr<fbMedia>> media_;
    TaskGroup openings_;
};

}  // namespace tovrel::remote
