/*
 * Answers GET and HEAD requests from any `Content`, be it memory or a file. `ServeContent` checks
 * the conditions first, then selects ranges, and only then lets `Body` write the header and copy
 * the bytes piece by piece. Headers must be set before `Begin`, and once it has run the status can
 * no longer change, so a later failure can only cut the answer short.
 */
#include "http/Content.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include <fmt/core.h>

#include "base/Number.h"
#include "base/Random.h"
#include "http/ByteRange.h"
#include "http/Date.h"

namespace tovrel::http {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
// The most of a file that one request holds in memory: a range of 1 MiB takes at least four reads.
constexpr std::int64_t kFileChunk = 256 * kKiB;
constexpr std::size_t kBoundaryBytes = 16;

/// Unix seconds, which is all that HTTP dates can tell apart.
using Date = std::optional<std::int64_t>;

// Hands out views of the caller's bytes without copying, so those bytes must outlive the answer.
class MemoryContent final : public Content {
public:
    explicit MemoryContent(std::string_view bytes) : bytes_(bytes) {}

    std::int64_t Size() const override { return std::ssize(bytes_); }

    Result<std::string_view> ReadAt(std::int64_t offset, std::int64_t limit) override {
        return bytes_.substr(offset, limit);
    }

private:
    std::string_view bytes_;
};

// Serves the size given at construction, even if the file grows meanwhile. Each request has its
// own object and thus its own buffer, which is what lets several share one `OpenFile`. The buffer
// is reused, so a returned view ends with the next call.
class FileContent final : public Content {
public:
    FileContent(const OpenFile& file, std::int64_t size) : file_(file), size_(size) {}

    std::int64_t Size() const override { return size_; }

    Result<std::string_view> ReadAt(std::int64_t offset, std::int64_t limit) override {
        buffer_.resize(std::min(limit, kFileChunk));
        TRY_ASSIGN(const std::size_t count, file_.ReadAt(buffer_, offset));
        // The file has become shorter than its stated size. Returning an empty view instead would
        // keep the loop in `Body::Copy` from ever advancing.
        if (count == 0) {
            return Fail(Error::UnexpectedEnd());
        }
        return std::string_view(buffer_).substr(0, count);
    }

private:
    const OpenFile& file_;
    const std::int64_t size_;
    std::string buffer_;
};

/// The status with which the request's conditions answer it, if they do. Content has no entity tag, so only "*"
/// matches one.
std::optional<int> ConditionalStatus(const Headers& headers, Date modified) {
    if (headers.Has("If-Match")) {
        if (headers.Get("If-Match") != "*") {
            return 412;
        }
    } else if (const Date since = ParseDate(headers.Get("If-Unmodified-Since")); since && modified > since) {
        return 412;
    }
    if (headers.Has("If-None-Match")) {
        if (headers.Get("If-None-Match") == "*") {
            return 304;
        }
    } else if (const Date since = ParseDate(headers.Get("If-Modified-Since")); modified && modified <= since) {
        return 304;
    }
    return std::nullopt;
}

/// Empty when the client holds parts of another version, and so needs the whole.
std::string EffectiveRange(const Headers& headers, Date modified) {
    // The date must match exactly, not merely be recent enough. An entity tag in `If-Range` does
    // not parse as a date and so counts as another version.
    const bool sameVersion = !headers.Has("If-Range") || (modified && ParseDate(headers.Get("If-Range")) == modified);
    return sameVersion ? headers.Get("Range") : "";
}

std::string ContentRange(ByteRange range, std::int64_t size) {
    // The header counts the last byte in, while `to` is one past it: {0, 500} of 1000 bytes gives
    // "bytes 0-499/1000".
    return fmt::format("bytes {}-{}/{}", range.from, range.to - 1, size);
}

/// Writes the parts of a content as the body of one answer.
class Body {
public:
    Body(ResponseWriter& writer, const ServerRequest& request, Content& content)
        : writer_(writer), content_(content), headOnly_(request.method == "HEAD") {}

    Result<void> SendOne(int status, ByteRange range) {
        TRY(writer_.Begin(status, range.length()));
        return Copy(range);
    }

    Result<void> SendMultipart(const std::vector<ByteRange>& ranges) {
        TRY_ASSIGN(const std::string boundary, RandomHex(kBoundaryBytes));
        // Copied before the header is replaced below, because each part repeats the content's own
        // type.
        const std::string type = writer_.headers().Get("Content-Type");
        const auto opening = [&](ByteRange range) {
            return fmt::format("\r\n--{}\r\nContent-Type: {}\r\nContent-Range: {}\r\n\r\n", boundary, type,
                               ContentRange(range, content_.Size()));
        };
        const std::string closing = fmt::format("\r\n--{}--\r\n", boundary);

        // The length goes out before the body, so every opening is formatted twice, here to be
        // measured and below to be written. Both uses must give the same text, or the stated
        // length would be wrong.
        std::int64_t length = std::ssize(closing);
        for (const ByteRange range : ranges) {
            length += std::ssize(opening(range)) + range.length();
        }
        writer_.headers().Set("Content-Type", "multipart/byteranges; boundary=" + boundary);
        TRY(writer_.Begin(206, length));
        for (const ByteRange range : ranges) {
            TRY(writer_.Write(opening(range)));
            TRY(Copy(range));
        }
        return writer_.Write(closing);
    }

private:
    Result<void> Copy(ByteRange range) {
        // `range` is a copy whose start advances by what was written, so its length is always what
        // is left. This ends only because each piece holds at least one byte. A HEAD request skips
        // the loop and reads nothing.
        while (!headOnly_ && range.length() > 0) {
            TRY_ASSIGN(const Piece piece, content_.PieceAt(range.from, range.length()));
            if (const auto* const bytes = std::get_if<std::string_view>(&piece)) {
                TRY(writer_.Write(*bytes));
                range.from += std::ssize(*bytes);
            } else {
                const FileSpan& span = std::get<FileSpan>(piece);
                TRY(writer_.WriteFile(*span.file, span.offset, span.length));
                range.from += span.length;
            }
        }
        return {};
    }

    ResponseWriter& writer_;
    Content& content_;
    const bool headOnly_;
};

Result<void> SendRanges(ResponseWriter& writer, const ServerRequest& request, Content& content,
                        const std::vector<ByteRange>& ranges) {
    Body body(writer, request, content);
    if (ranges.empty()) {
        return body.SendOne(200, {0, content.Size()});
    }
    if (ranges.size() > 1) {
        return body.SendMultipart(ranges);
    }
    // Must precede the first read, so that the content knows where to stop. Several ranges are
    // read without such a bound.
    content.StopAt(ranges.front().to);
    writer.headers().Set("Content-Range", ContentRange(ranges.front(), content.Size()));
    return body.SendOne(206, ranges.front());
}

}  // namespace

void ServeContent(ResponseWriter& writer, const ServerRequest& request, Content& content, std::int64_t modified) {
    // The fraction of a second is dropped because a client returns the date in whole seconds. A
    // file modified at 1.5 s would otherwise seem newer than its own `Last-Modified`.
    const Date date = modified == 0 ? Date() : modified / kNanosecondsPerSecond;
    if (date) {
        writer.headers().Set("Last-Modified", FormatDate(*date));
    }
    if (const auto status = ConditionalStatus(request.headers, date)) {
        // Both 304 and 412 are sent without the content, so its type would describe nothing.
        writer.headers().Remove("Content-Type");
        return writer.Send(*status);
    }

    writer.headers().Set("Accept-Ranges", "bytes");
    const auto ranges = SelectRanges(EffectiveRange(request.headers, date), content.Size());
    if (!ranges) {
        // Tells the client the real size, from which it can ask for a range that exists.
        writer.headers().Set("Content-Range", fmt::format("bytes */{}", content.Size()));
        return writer.Send(416);
    }
    // A failure before the header, such as in making the boundary, can still become a 500.
    if (!SendRanges(writer, request, content, *ranges) && !writer.begun()) {
        writer.Send(500);
    }
}

void ServeBytes(ResponseWriter& writer, const ServerRequest& request, std::string_view bytes, std::int64_t modified) {
    MemoryContent content(bytes);
    ServeContent(writer, request, content, modified);
}

void ServeOpenFile(ResponseWriter& writer, const ServerRequest& request, const OpenFile& file, std::int64_t modified) {
    const auto info = file.Stat();
    if (!info) {
        return writer.Send(500);
    }
    // The size is taken once, so the ranges, the stated length and the copying all agree on it.
    FileContent content(file, info->size);
    ServeContent(writer, request, content, modified);
}

}  // namespace tovrel::http
