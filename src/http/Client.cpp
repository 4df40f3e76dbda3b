/*
 * Sends a request and hands out its answer, leaving the exchange to `Transfer` and the connections
 * to `ConnectionPool`. `Client::Send` starts a transfer on the shared pool and moves it into a
 * `Response`, whose methods forward to it. A moved-from `Response` has no transfer, so its
 * accessors must not be called.
 */
#include "http/Client.h"

#include <algorithm>

#include "base/Number.h"
#include "http/ConnectionPool.h"
#include "http/Transfer.h"

namespace tovrel::http {

Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&& other) noexcept = default;
Response& Response::operator=(Response&& other) noexcept = default;
// Defaulted here and not in the header, because destroying the `unique_ptr` needs the complete
// `Transfer`, which the header only declares.
Response::~Response() = default;

int Response::status() const {
    return transfer_->status();
}

const Headers& Response::headers() const {
    return transfer_->headers();
}

const Url& Response::url() const {
    return transfer_->url();
}

std::optional<std::int64_t> Response::ContentLength() const {
    // A transfer coding frames the body itself, so a `Content-Length` beside it would not tell the
    // body's size.
    if (headers().Has("Transfer-Encoding")) {
        return std::nullopt;
    }
    return ParseNumber<std::int64_t>(headers().Get("Content-Length"));
}

Result<std::size_t> Response::Read(std::span<char> buffer) {
    return transfer_->Read(buffer);
}

Result<std::string> Response::ReadAll(std::size_t limit) {
    std::string body;
    char chunk[16 * kKiB];
    while (body.size() < limit) {
        // Each read asks for no more than is left of the limit. With a limit of 20 KiB, a full
        // first read of 16 KiB leaves at most 4 KiB to ask for, and a limit of 0 reads nothing.
        TRY_ASSIGN(const std::size_t count, Read(std::span(chunk, std::min(sizeof chunk, limit - body.size()))));
        if (count == 0) {
            break;
        }
        body.append(chunk, count);
    }
    return body;
}

Client::Client(ClientOptions options)
    : options_(std::move(options)), pool_(std::make_shared<ConnectionPool>(options_)) {}

Client::~Client() = default;

Result<Response> Client::Send(const Context& context, const Request& request) {
    if (!request.url.IsHttp()) {
        return Fail("not an http:// or https:// URL");
    }
    auto transfer = std::make_unique<Transfer>(context, pool_, request.url);
    TRY(transfer->Start(request, options_));
    return Response(std::move(transfer));
}

void Client::Close() {
    pool_->Close();
}

}  // namespace tovrel::http
