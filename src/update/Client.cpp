/*
 * Fetches the signed release manifest and downloads the artifact that it describes. Both requests
 * derive their URL from the configured feed and go through one function, which holds them and
 * their redirects to the feed's scheme and host. A download is hashed while it is written, and its
 * file remains only if size and digest match the artifact. Progress is reported on the caller's
 * thread, between reads.
 */
#include "update/Client.h"

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/OpenFile.h"
#include "base/Sha256.h"
#include "http/Redirect.h"

namespace tovrel::update {

namespace {

// The first two limits bound a whole check or download. Silence in the middle of a transfer is
// bounded apart, by the stall limit given to the constructor.
constexpr Duration kManifestLimit = 30s;
constexpr Duration kDownloadLimit = 30min;
constexpr Duration kProgressInterval = 150ms;
constexpr std::size_t kMaxRedirects = 4;
constexpr std::size_t kChunkSize = 128 * kKiB;
constexpr char kNotPublished[] = "the update feed or release is not published yet";

http::ClientOptions ConnectionOptions(Duration stallLimit) {
    return {.connectLimit = 30s,  // 15 s each for the connection and its TLS handshake
            .headerLimit = 20s,
            .stallLimit = stallLimit,
            .idleLimit = 30s,
            .keepAlivePeriod = 30s,
            .connectionsPerHost = 2};
}

// Another path on the same host passes; a user, a query or a fragment does not, even on that host.
bool StaysOn(const http::Url& feed, const http::Url& url) {
    return url.scheme == feed.scheme && url.host == feed.host && !url.user && url.query.empty() && url.fragment.empty();
}

Result<std::size_t> ReadChunk(const Context& context, http::Response& response, std::span<char> buffer) {
    auto count = response.Read(buffer);
    // A deadline error while the context still runs can only be the connection's own limit. If the
    // context itself has ended, its error is passed on unchanged.
    const bool stalled = !count && count.error().Is(ErrorKind::DeadlineExceeded) && !context.Done();
    return stalled ? Fail("update download stalled") : count;
}

Result<void> Receive(const Context& context, http::Response& response, const Artifact& artifact, OpenFile& file,
                     const Client::Progress& progress) {
    std::string buffer(kChunkSize, '\0');
    Sha256 digest;
    std::uint64_t total = 0;
    // Starting at the present time reports the first chunk at once; later reports are at least 150
    // ms apart.
    TimePoint nextReport = Clock::now();
    while (true) {
        TRY_ASSIGN(const std::size_t count, ReadChunk(context, response, buffer));
        if (count == 0) {
            break;
        }
        total += count;
        // Tested before the write, so the file never outgrows the artifact. With a size of 1000
        // and chunks of 600 and 500, the second fails and only 600 bytes were written.
        if (total > artifact.size) {
            return Fail("update download exceeds signed size");
        }
        const std::string_view chunk(buffer.data(), count);
        TRY(file.Write(chunk));
        digest.Update(chunk);
        if (progress && Clock::now() >= nextReport) {
            progress(total);
            nextReport = Clock::now() + kProgressInterval;
        }
    }
    // A response that ends early gets here with too small a total.
    if (total != artifact.size || digest.Finish() != artifact.sha256) {
        return Fail("update checksum verification failed");
    }
    TRY(file.Sync());
    TRY(file.Close());
    // Reported whatever the interval, so the caller sees the full size, but only after the file is
    // verified and synced.
    if (progress) {
        progress(total);
    }
    return {};
}

}  // namespace

Client::Client(std::string feed, std::string key, Duration stallLimit)
    : feed_(std::move(feed)), key_(std::move(key)), http_(ConnectionOptions(stallLimit)) {}

Result<Release> Client::Check(const Context& context) {
    const CancelScope limited(context, kManifestLimit);
    TRY_ASSIGN(const http::Url url, FeedUrl());
    TRY_ASSIGN(http::Response response, get(limited.context(), url));
    // One byte more than the limit is allowed for, so that an envelope that is too long can be
    // told from one that just fits.
    TRY_ASSIGN(std::string envelope, response.ReadAll(kMaxEnvelopeSize + 1));
    TRY_ASSIGN(Manifest manifest, Verify(envelope, key_, Now()));
    return Release{std::move(manifest), std::move(envelope)};
}

Result<void> Client::Download(const Context& context, const std::string& path, const Progress& progress,
                              const Artifact& artifact) {
    TRY(artifact.validate());
    const CancelScope limited(context, kDownloadLimit);
    TRY_ASSIGN(http::Url url, FeedUrl());
    url.SetPath(artifact.path);
    // The feed's own query does not belong to the artifact, and get would refuse it.
    url.query.clear();
    TRY_ASSIGN(http::Response response, get(limited.context(), url));
    // A response may come without a length; the count kept while receiving covers that case.
    if (const auto length = response.ContentLength(); length && std::cmp_not_equal(*length, artifact.size)) {
        return Fail("update download size does not match the signed release");
    }

    // If the file cannot be created, this returns before the removal below, so a file already at
    // that path is not deleted.
    TRY_ASSIGN(OpenFile file, OpenFile::CreateExclusive(path));
    const Result<void> received = Receive(limited.context(), response, artifact, file, progress);
    if (!received) {
        // A failed removal is ignored, so that the caller learns why the download failed.
        std::ignore = Remove(path);
    }
    return received;
}

Result<http::Url> Client::FeedUrl() const {
    if (feed_.empty() || key_.empty()) {
        return Fail(kNotPublished);
    }
    auto url = http::Url::Parse(feed_);
    if (!url || url->scheme != "https" || url->host.empty() || url->user || !url->fragment.empty()) {
        return Fail("updates require an HTTPS origin");
    }
    return url;
}

Result<http::Response> Client::get(const Context& context, const http::Url& url) {
    TRY_ASSIGN(const http::Url feed, FeedUrl());
    if (!StaysOn(feed, url)) {
        return Fail("update URL must stay on its HTTPS origin");
    }
    const auto stayOnOrigin = [&feed](http::Request& next, const std::vector<http::Url>& via) -> Result<void> {
        // Every hop is compared with the feed, not with the hop before it, so a chain cannot drift
        // away step by step.
        if (via.size() > kMaxRedirects || !StaysOn(feed, next.url)) {
            return Fail("unsafe update redirect");
        }
        return {};
    };
    const http::Request request{.url = url,
                                .headers = {{"User-Agent", "Tovrel-Updater/1"}, {"Cache-Control", "no-cache"}}};
    TRY_ASSIGN(http::Response response, http::FollowRedirects(context, http_, request, stayOnOrigin));
    if (response.status() == 404) {
        return Fail(kNotPublished);
    }
    if (response.status() != 200) {
        return Fail(fmt::format("update server returned HTTP {}", response.status()));
    }
    return response;
}

}  // namespace tovrel::update
