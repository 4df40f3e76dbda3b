/*
 * Presents one HTTP(S) URL as a file system with a single read-only file. `OpenHTTP` wires a
 * client into an `Access`, and `HTTPFile::Open` then probes the first byte, from which `Describe`
 * fixes the name, size, validators and ID that later calls rely on. `ReadAt` and `OpenRange` both
 * come down to `OpenRangeTo`, which sends a guarded range request through `Request` and checks the
 * answer before handing out a `RangeStream`. A status other than 206 is turned into a user-facing
 * text by `Refusal`. `Close` cancels `open_`, which later listings and range requests check first.
 */
#include "remote/HTTPFile.h"

#include <algorithm>
#include <optional>

#include <fmt/core.h>

#include "base/Calendar.h"
#include "base/Log.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Random.h"
#include "base/Sha256.h"
#include "base/Text.h"
#include "http/ContentDisposition.h"
#include "http/Date.h"
#include "http/Redirect.h"
#include "http/Status.h"
#include "remote/HTTPConfig.h"

namespace tovrel::remote {

namespace {

constexpr std::size_t kMostRedirects = 9;
constexpr std::size_t kRandomValidatorBytes = 16;
constexpr char kWebPage[] = "This URL returns a web page; use a direct video download URL";
constexpr char kUnreadable[] = "Could not read the HTTP video; check the connection, URL, and HTTPS certificate";

// An empty tag: its presence as an error's detail is the whole message. Being local to this file,
// it can be attached only through `httpSourceError` and is recognised by type in
// `IsHTTPSourceError`.
struct FinalWording {};

// The three numbers of a Content-Range header. `last` is inclusive as in HTTP, while the `to` of
// the range methods is exclusive, hence the `- 1` and `+ 1` in the conversions.
struct ContentRange {
    bool operator==(const ContentRange&) const = default;

    std::int64_t first;
    std::int64_t last;
    std::int64_t total;
};

/// Yields exactly the bytes that were asked for, whatever the server makes of the body's length.
class RangeStream final : public Stream {
public:
    // The stream of an empty range. `left_` is 0, so `Read` returns before it would touch the
    // absent `answer_`.
    RangeStream() = default;
    RangeStream(Context context, http::Response answer, std::int64_t length)
        : context_(std::move(context)), answer_(std::move(answer)), left_(length) {}

    Result<std::size_t> Read(std::span<char> buffer) override {
        if (left_ == 0) {
            return 0;
        }
        // Capping the read at `left_` drops whatever a longer body holds beyond the range: with 10
        // bytes left, a 4096-byte buffer takes at most 10.
        const auto count = answer_->Read(buffer.first(std::min(buffer.size(), left_)));
        if (!count) {
            // A stalled transfer counts as canceled, so that its readers ask again.
            const bool stalled = count.error().Is(ErrorKind::DeadlineExceeded) && !context_.Done();
            return Fail(stalled ? Error::Canceled() : count.error());
        }
        // The body ended while bytes were still owed. Returning 0 here would look like the regular
        // end of the range, so a cut-off transfer becomes an error.
        if (*count == 0) {
            return Fail(Error::UnexpectedEnd());
        }
        left_ -= *count;
        return count;
    }

private:
    // Kept so that `Read` can tell a stalled transfer from a deadline of the caller's own context,
    // whose error is passed on unchanged.
    Context context_;
    std::optional<http::Response> answer_;
    std::size_t left_ = 0;
};

// Decides on each redirect before it is followed. `via` must not be empty, since its last URL is
// the one that redirected; nine URLs in it still pass and ten fail. An https source may never
// continue over http, while http to https is fine.
Result<void> CheckRedirect(http::Request& next, const std::vector<http::Url>& via) {
    if (via.size() > kMostRedirects) {
        return Fail("too many redirects");
    }
    if (!next.url.IsHttp() || next.url.user) {
        return Fail("redirect to a URL that is neither plain http nor https");
    }
    if (via.back().scheme == "https" && next.url.scheme != "https") {
        return Fail("redirect from https to http");
    }
    return {};
}

// Matches by lowercase prefix, so "Text/HTML; charset=utf-8" counts too.
bool IsWebPage(const http::Response& answer) {
    return ToLower(answer.headers().Get("Content-Type")).starts_with("text/html");
}

bool IsCompressed(const http::Response& answer) {
    const std::string encoding = answer.headers().Get("Content-Encoding");
    return !encoding.empty() && encoding != "identity";
}

/// Why an answer is not the range that was asked of `requested`.
Error Refusal(const http::Response& answer, const http::Url& requested, const std::string& changedText) {
    const int status = answer.status();
    if (status == 200 && IsWebPage(answer)) {
        return Error(kWebPage);
    }
    // Asked for none, and the parts of a compressed body are no parts of the file.
    if ((status == 200 || status == 206) && IsCompressed(answer)) {
        return Error(
            "The HTTP server compressed the video although Tovrel asked for it as it is; turn off "
            "compression for video files on the server");
    }
    if (status == 200) {
        return Error(
            "This server does not support byte-range requests, which Tovrel needs for seeking. Download the "
            "file first or use a server with range support");
    }
    if (status == 401 && Contains(ToLower(JoinTexts(answer.headers().GetAll("WWW-Authenticate"), ",")), "basic")) {
        // Redirects may have led to another origin than the profile's. Its URL is then reported,
        // so that the credentials can be entered for the server that asked for them.
        const bool elsewhere = answer.url().Origin() != requested.Origin();
        return Error::WithDetail("HTTP login required; enter the username and password for this file",
                                 HTTPAuthError{elsewhere ? answer.url().ToString() : ""});
    }
    if (status == 401) {
        return Error("This server requires an unsupported login method; Tovrel supports HTTP Basic authentication");
    }
    if (status == 412) {
        return Error(changedText.empty() ? "The HTTP video changed on the server; reopen its URL to refresh the cache"
                                         : changedText);
    }
    return Error(fmt::format("HTTP video request failed ({} {})", status, http::ReasonPhrase(status)));
}

Result<ContentRange> contentRange(const http::Response& answer) {
    const std::string header = answer.headers().Get("Content-Range");
    const auto whole = Cut(TrimPrefix(header, "bytes "), "/");
    const auto bounds = whole ? Cut(whole->first, "-") : std::nullopt;
    if (header.starts_with("bytes ") && bounds) {
        const auto number = [](std::string_view text) { return ParseNumber<std::int64_t>(text).value_or(-1); };
        const ContentRange range{number(bounds->first), number(bounds->second), number(whole->second)};
        const auto length = answer.ContentLength();
        const bool ordered = 0 <= range.first && range.first <= range.last && range.last < range.total;
        if (ordered && (!length || *length == range.last - range.first + 1)) {
            return range;
        }
    }
    return Fail("Invalid HTTP Content-Range response");
}

std::string FileName(const http::Response& answer) {
    const std::string suggested = http::SuggestedFileName(answer.headers().Get("Content-Disposition"));
    // Backslashes become slashes first, so that a suggested name such as "films\clip.mp4" is also
    // cut down to "clip.mp4".
    std::string name = path::Base(ReplaceAll(suggested.empty() ? answer.url().Path() : suggested, "\\", "/"));
    // Drops control characters. The byte is taken as unsigned because the bytes of non-ASCII UTF-8
    // text could otherwise be negative, compare below the space and be erased. The test for an
    // empty name has to follow this step.
    std::erase_if(name, [](unsigned char byte) { return byte < ' ' || byte == 0x7f; });
    return name.empty() || name == "/" || name == "." || name == ".." ? "HTTP video" : name;
}

}  // namespace

Error httpSourceError(std::string text) {
    return Error::WithDetail(std::move(text), FinalWording{});
}

bool IsHTTPSourceError(const Error& error) {
    return error.As<FinalWording>() != nullptr;
}

http::ClientOptions SourceClientOptions() {
    return {.headerLimit = 20s, .stallLimit = 20s, .connectionsPerHost = 9, .idleConnectionsPerHost = 8};
}

Result<std::shared_ptr<HTTPFile>> OpenHTTP(const Context& context, const Config& config,
                                           const http::ClientOptions& options, Duration probeLimit) {
    TRY_ASSIGN(Config normalized, NormalizeHTTPConfig(config));
    const auto client = std::make_shared<http::Client>(options);
    // Both callbacks hold the client by shared pointer, so it lives as long as the file's
    // `access_` does.
    const auto send = [client](const Context& requestContext, const http::Request& request) {
        return http::FollowRedirects(requestContext, *client, request, CheckRedirect);
    };
    return HTTPFile::Open(context, std::move(normalized),
                          {.send = send, .close = [client] { client->Close(); }, .probeLimit = probeLimit});
}

Result<std::shared_ptr<HTTPFile>> HTTPFile::Open(const Context& context, Config config, Access access) {
    std::shared_ptr<HTTPFile> file(new HTTPFile(std::move(config), std::move(access)));
    // The time limit covers the probe alone; later requests run under the contexts of their own
    // callers.
    const CancelScope probing(context, file->access_.probeLimit);
    if (auto probed = file->Probe(probing.context()); !probed) {
        // Such as a TLS handshake with a plain HTTP port that waits for a request: the server never answered.
        if (probing.context().Done() && !context.Done()) {
            return Fail(Error::WithDetail(kUnreadable, HTTPTransportCause{"the server did not answer in time"}));
        }
        return Fail(probed.error());
    }
    return file;
}

// Asks for the first byte only, which shows range support and yields the total size in one
// request. No validators are known yet, so this request goes out without a precondition.
Result<void> HTTPFile::Probe(const Context& context) {
    TRY_ASSIGN(http::Response answer, Request(context, 0, 1));
    const auto range = contentRange(answer);
    // Since `contentRange` guarantees 0 <= first <= last, a last position of 0 proves that the
    // range is exactly the first byte.
    if (!range || range->last != 0) {
        return Fail("The HTTP server did not return a valid byte range for this file");
    }
    if (!access_.allowHTML && IsWebPage(answer)) {
        return Fail(kWebPage);
    }
    // Correct headers alone are not enough; the byte itself must arrive. The context is checked
    // first so that a cancellation is not reported as an incomplete response.
    if (answer.ReadAll(1).value_or("").empty()) {
        TRY(context.Check());
        return Fail("The HTTP server returned an incomplete video response");
    }
    return Describe(answer, range->total);
}

Result<void> HTTPFile::Describe(const http::Response& answer, std::int64_t size) {
    const std::string name = FileName(answer);
    entry_ = {.name = name, .path = "/" + name, .size = size, .video = !IsAudio(name), .audio = IsAudio(name)};
    config_.label = name;

    // Only strong tags are kept. A weak one such as W/"abc" does not begin with a quote, and
    // If-Match, which compares strongly, would never match it.
    if (const std::string tag = answer.headers().Get("ETag"); tag.starts_with('"') && tag.ends_with('"')) {
        etag_ = tag;
    }
    if (const auto time = http::ParseDate(answer.headers().Get("Last-Modified"))) {
        // Stored in the formatter's spelling, which `HasChanged` also applies to later headers, so
        // that two spellings of one time do not count as a change.
        modified_ = http::FormatDate(*time);
        entry_.modified = ToFileTime(*time);
    }
    // The zero byte keeps the two apart, so a lone tag and a lone date cannot give the same text.
    std::string validators = etag_ + '\0' + modified_;
    if (etag_.empty() && modified_.empty()) {
        // Nothing would reveal a change, so this open shares cached blocks with no other.
        TRY_ASSIGN(validators, RandomHex(kRandomValidatorBytes));
    }
    // The same URL, user and validators give the same ID on every open, and a changed validator
    // gives a new one. The password is not part of it.
    id_ = "http:" + Sha256HexOfFields({config_.source, config_.user, validators});
    return {};
}

// Fetches the half-open range from `from` to `to`, so 0 and 100 become "bytes=0-99". An empty
// range cannot be expressed this way and must be handled by the caller. A returned answer has
// status 206 and an uncompressed body, but its Content-Range is still unchecked.
Result<http::Response> HTTPFile::Request(const Context& context, std::int64_t from, std::int64_t to) const {
    const auto url = http::Url::Parse(config_.source);
    if (!url) {
        return Fail("Invalid HTTP video URL");
    }
    http::Request request{.url = *url, .headers = {{"Accept-Encoding", "identity"}, {"User-Agent", "Tovrel"}}};
    request.headers.Set("Range", fmt::format("bytes={}-{}", from, to - 1));
    if (!config_.user.empty()) {
        request.headers.Set("Authorization", http::BasicAuthorization(config_.user, config_.password));
    }
    // Makes the server itself refuse with 412 once the file has changed. The date serves only when
    // there is no tag, as HTTP ignores If-Unmodified-Since next to If-Match.
    if (!etag_.empty()) {
        request.headers.Set("If-Match", etag_);
    } else if (!modified_.empty()) {
        request.headers.Set("If-Unmodified-Since", modified_);
    }

    auto answer = access_.send(context, request);
    if (!answer) {
        // A canceled or expired context is reported as such rather than as an unreadable video.
        TRY(context.Check());
        if (IsHTTPSourceError(answer.error()) || answer.error().Is(ErrorKind::Canceled)) {
            return answer;
        }
        // The cause goes along as its text alone: its kind would tell readers to wait for it once more.
        std::string cause = answer.error().text();
        if (DebugEnabled()) {
            Log("HTTP video request for {}{} failed: {}", url->Origin(), url->Path(), cause);
        }
        return Fail(Error::WithDetail(kUnreadable, HTTPTransportCause{std::move(cause)}));
    }
    // A 200 means that the server ignored the range and is sending the whole file, which would put
    // the wrong bytes at `from`.
    if (answer->status() != 206 || IsCompressed(*answer)) {
        return Fail(Refusal(*answer, *url, access_.changedText));
    }
    return answer;
}

// A second guard for servers that ignore the preconditions. A validator missing on either side
// proves nothing and does not count as a change.
bool HTTPFile::HasChanged(const http::Headers& headers) const {
    const auto differs = [](const std::string& known, const std::string& seen) {
        return !known.empty() && !seen.empty() && known != seen;
    };
    const std::string modified = headers.Get("Last-Modified");
    const auto time = http::ParseDate(modified);
    return differs(etag_, headers.Get("ETag")) || differs(modified_, time ? http::FormatDate(*time) : modified);
}

Result<std::unique_ptr<Stream>> HTTPFile::OpenRangeTo(const Context& context, const std::string& path,
                                                      std::int64_t from, std::int64_t to) {
    TRY(context.Check());
    TRY(open_.context().Check());
    if (path != entry_.path) {
        return Fail(Error::NotExist());
    }
    if (from < 0 || from > to || to > entry_.size) {
        return Fail("Invalid HTTP video range");
    }
    if (from == to) {
        return std::make_unique<RangeStream>();
    }
    TRY_ASSIGN(http::Response answer, Request(context, from, to));
    TRY_ASSIGN(const ContentRange range, contentRange(answer));
    // With a file of 1000 bytes, an answer "bytes 0-99/1200" reports `changedText` if there is
    // one, else the wrong range.
    const bool resized = range.total != entry_.size && !access_.changedText.empty();
    if (range != ContentRange{from, to - 1, entry_.size} && !resized) {
        return Fail("The HTTP server returned the wrong video range; reopen the URL");
    }
    if (resized || HasChanged(answer.headers())) {
        return Fail(access_.changedText.empty() ? "The HTTP video changed on the server; reopen its URL"
                                                : access_.changedText);
    }
    return std::make_unique<RangeStream>(context, std::move(answer), to - from);
}

Result<std::unique_ptr<Stream>> HTTPFile::OpenRange(const Context& context, const std::string& path,
                                                    std::int64_t offset) {
    return OpenRangeTo(context, path, offset, entry_.size);
}

Result<std::size_t> HTTPFile::ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                                     std::int64_t offset) {
    if (offset < 0) {
        return Fail("Invalid HTTP video offset");
    }
    if (buffer.empty() || offset >= entry_.size) {
        return 0;
    }
    // Clips the read at the end of the file: at offset 900 of 1000 bytes, a 4096-byte buffer asks
    // for 100.
    const auto length = std::min<std::int64_t>(std::ssize(buffer), entry_.size - offset);
    TRY_ASSIGN(const auto stream, OpenRangeTo(context, path, offset, offset + length));
    return stream->ReadFull(buffer);
}

Result<std::vector<Entry>> HTTPFile::List(const Context& context, const std::string& folder) {
    TRY(context.Check());
    TRY(open_.context().Check());
    if (!folder.empty() && folder != "/") {
        return Fail(Error::NotExist());
    }
    return std::vector{entry_};
}

Result<void> HTTPFile::Rename(const Context&, const std::string&, const std::string&) {
    return Fail("HTTP files are read-only; download the video to move it locally");
}

Result<void> HTTPFile::Close() {
    // Cancelling first turns new calls away at their checks before `close` ends the requests that
    // are under way.
    open_.Cancel();
    access_.close();
    return {};
}

}  // namespace tovrel::remote
