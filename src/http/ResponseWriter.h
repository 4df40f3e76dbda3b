#pragma once

#include <cstdint>
#include <string_view>

#include "base/OpenFile.h"
#include "base/Result.h"
#include "http/Headers.h"

namespace tovrel::http {

/// Writes the one answer to a request. The body of an answer to HEAD is dropped. When a handler returns without having
/// written all that it announced, the connection is closed and the client sees a short body.
class ResponseWriter {
public:
    ResponseWriter(int socket, bool headOnly) : socket_(socket), headOnly_(headOnly) {}
    ResponseWriter(const ResponseWriter&) = delete;
    ResponseWriter& operator=(const ResponseWriter&) = delete;

    /// To be filled before the answer begins. `Content-Length` and `Date` are added.
    Headers& headers() { return headers_; }

    /// A whole answer.
    void Send(int status, std::string_view body = {});
    /// A whole answer in plain text.
    void SendText(int status, std::string_view text);
    /// 404 with the text "404 page not found".
    void NotFound();

    /// Sends the header of an answer whose body of `length` bytes follows through `Write`.
    Result<void> Begin(int status, std::int64_t length);
    /// Waits for as long as the client does not read; fails when it has gone or the server closes.
    Result<void> Write(std::string_view bytes);
    /// The same with bytes of a file, which the kernel sends from its pages: the file must not be written there
    /// meanwhile, nor until the socket has let go of them, so only files that are replaced whole and never rewritten
    /// qualify. Counts on SIGPIPE being ignored, as the program does.
    Result<void> WriteFile(const OpenFile& file, std::int64_t offset, std::int64_t length);

    bool begun() const { return begun_; }
    /// Whether the answer has been written whole.
    bool Complete() const { return begun_ && !broken_ && remaining_ == 0; }

private:
    /// Counts the bytes against the length announced; false when the body is dropped.
    Result<bool> Reserve(std::int64_t length);
    Result<void> Transmit(std::string_view bytes);
    Result<void> TransmitFile(const OpenFile& file, std::int64_t offset, std::int64_t length);
    Result<void> TransmitCopy(const OpenFile& file, std::int64_t offset, std::int64_t length);

    const int socket_;
    const bool headOnly_;
    Headers headers_;
    bool begun_ = false;
    bool broken_ = false;
    std::int64_t remaining_ = 0;
};

}  // namespace tovrel::http
