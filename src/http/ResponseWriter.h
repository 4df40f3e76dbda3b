#pragma once

#include <cstdint>
#include <string_view>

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

    bool begun() const { return begun_; }
    /// Whether the answer has been written whole.
    bool Complete() const { return begun_ && !broken_ && remaining_ == 0; }

private:
    Result<void> Transmit(std::string_view bytes);

    const int socket_;
    const bool headOnly_;
    Headers headers_;
    bool begun_ = false;
    bool broken_ = false;
    std::int64_t remaining_ = 0;
};

}  // namespace tovrel::http
