#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "http/Server.h"
#include "stream/BlockFolder.h"
#include "stream/Capture.h"
#include "stream/CaptureRecord.h"

namespace tovrel::stream {

/// Serves the registered files and captures on 127.0.0.1, under a token that keeps web pages out, and to this user
/// alone. Thread-safe once started.
class LoopbackServer {
public:
    enum class IfRegistered { Replace, Keep };

    LoopbackServer(Scheduler& scheduler, const BlockFolder& folder) : scheduler_(scheduler), folder_(folder) {}

    Result<void> Start();
    void Close();

    void Register(File file, IfRegistered ifRegistered);
    Capture Register(std::shared_ptr<CaptureRecord> capture);
    std::string URL(const File& file, bool background) const;

private:
    void Serve(http::ResponseWriter& writer, const http::ServerRequest& request);
    std::optional<File> FindFile(std::string_view path) const;
    std::shared_ptr<CaptureRecord> FindCapture(const std::string& id, const File& file) const;

    Scheduler& scheduler_;
    const BlockFolder& folder_;
    std::string token_;
    std::string urlPrefix_;

    mutable std::mutex mutex_;
    std::map<std::string, File, std::less<>> files_;
    std::map<std::string, std::shared_ptr<CaptureRecord>> captures_;
    std::uint64_t lastCaptureId_ = 0;

    std::optional<http::Server> server_;
};

/// The text with each URL of a loopback server, token and all, replaced by `name`: for messages that FFmpeg's
/// tools print about what they read, which go where other people may see them.
std::string WithoutLoopbackURLs(std::string_view text, std::string_view name);

}  // namespace tovrel::stream
