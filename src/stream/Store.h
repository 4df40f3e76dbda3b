#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Context.h"
#include "base/OpenFile.h"
#include "stream/Capture.h"
#include "stream/File.h"
#include "stream/Hold.h"
#include "stream/Reader.h"

namespace tovrel::http {
class ResponseWriter;
struct ServerRequest;
}  // namespace tovrel::http

namespace tovrel::stream {

/// The road by which media bytes reach the player and FFmpeg, whatever their source: a registered file is served on a
/// loopback URL from blocks that are cached in memory and on disk, and fetched by priority. Thread-safe.
class Store {
public:
    /// `Prune` trims the block files in `folder` to `diskLimit` bytes.
    static Result<std::unique_ptr<Store>> New(const std::string& folder, std::int64_t diskLimit);
    ~Store();

    /// Starts the loopback server. Call it once, before any URL is asked for.
    Result<void> Start();
    /// Ends every fetch, wait and connection, and returns once the workers have stopped.
    void Close();

    /// Makes the file's URL work for the rest of the run, reading from this source.
    File Register(std::shared_ptr<remote::FS> source, const remote::Entry& entry);
    /// The same, except that an earlier registration of the file keeps its source.
    File RegisterBackground(std::shared_ptr<remote::FS> source, const remote::Entry& entry);

    /// For the player. FFmpeg gets a capture's URL instead, so that a failed read is noticed.
    std::string URL(const File& file, bool background = false) const;
    /// Answers a request of another server with the file, which is read as urgently as for the player.
    void ServeFile(http::ResponseWriter& writer, const http::ServerRequest& request, const File& file,
                   std::string_view contentType);
    Reader NewReader(const Context& context, const File& file, ReadPolicy policy);

    /// Reads at warm priority, records the blocks and refuses more than 64 MiB of them.
    stream::Capture Capture(const Context& context, const File& file);
    /// The same at urgent priority.
    stream::Capture CaptureStartup(const Context& context, const File& file);
    /// Reads at warm priority, with neither record nor budget.
    stream::Capture SourceURL(const Context& context, const File& file);
    /// Reads exactly as `URL(file, background)` does.
    stream::Capture WatchedURL(const Context& context, const File& file, bool background = false);

    /// Starts fetching the two ends of a file that is about to play, and gives up those of the previous one.
    void Warm(const File& file);
    /// Fetches the bytes from `from` up to `to` at background priority, and waits for them.
    Result<void> Prefetch(const Context& context, const File& file, std::int64_t from, std::int64_t to);
    /// Triples how far players are read ahead of.
    void SetResilient(bool on);

    /// False for an empty list.
    bool AllCached(const File& file, const std::vector<std::int64_t>& blocks) const;
    /// Keeps those blocks' files from being pruned. Waits for a running `Prune`.
    Hold Pin(const File& file, const std::vector<std::int64_t>& blocks);
    /// Removes the oldest block files that exceed the limit. Returns at once while another call is at it.
    void Prune();

    /// Copies the file into `local`, which is empty and open for reading and writing, and flushes it. `progress` gets
    /// the bytes written so far. The copy serves the file's blocks as it grows, and until the hold is released; `local`
    /// may be closed or moved meanwhile.
    Result<Hold> Download(const Context& context, const File& file, const OpenFile& local,
                          const std::function<void(std::int64_t written)>& progress = {});

    /// How many fetch jobs are running.
    int Active() const;
    /// The bytes read from sources so far, those of failed attempts too.
    std::int64_t Fetched() const;

private:
    struct Parts;

    explicit Store(std::unique_ptr<Parts> parts);

    const std::unique_ptr<Parts> parts_;
};

}  // namespace tovrel::stream
