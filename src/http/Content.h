#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "base/OpenFile.h"
#include "http/ResponseWriter.h"
#include "http/ServerRequest.h"

namespace tovrel::http {

/// Bytes that lie in a file whose content there never changes while it is open, so that the kernel can send them
/// from the file's pages without a copy.
struct FileSpan {
    const OpenFile* file;
    std::int64_t offset;
    std::int64_t length;
};

/// Bytes of a content, in memory or in a file.
using Piece = std::variant<std::string_view, FileSpan>;

/// Bytes of a known size that can be served from any offset.
class Content {
public:
    virtual ~Content() = default;

    virtual std::int64_t Size() const = 0;
    /// Between one and `limit` bytes at an offset below the size, valid until the next call.
    virtual Result<std::string_view> ReadAt(std::int64_t offset, std::int64_t limit) = 0;
    /// The same bytes as `ReadAt`, and in their place a span of a file where they lie in one.
    virtual Result<Piece> PieceAt(std::int64_t offset, std::int64_t limit) { return ReadAt(offset, limit); }
    /// Called first when the request is for a single range: nothing from `end` on will be read.
    virtual void StopAt(std::int64_t /*end*/) {}
};

/// Answers a GET or HEAD with the content, honouring ranges and conditions. Set `Content-Type` first. `modified` is in
/// Unix nanoseconds, 0 when unknown. A failed read ends the answer early.
void ServeContent(ResponseWriter& writer, const ServerRequest& request, Content& content, std::int64_t modified);

/// The same from memory.
void ServeBytes(ResponseWriter& writer, const ServerRequest& request, std::string_view bytes,
                std::int64_t modified = 0);

/// The same from an open file, which several requests may share.
void ServeOpenFile(ResponseWriter& writer, const ServerRequest& request, const OpenFile& file,
                   std::int64_t modified = 0);

}  // namespace tovrel::http
