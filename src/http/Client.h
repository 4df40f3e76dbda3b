#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/Context.h"
#include "base/Environment.h"
#include "http/Headers.h"
#include "http/Url.h"

namespace tovrel::http {

class ConnectionPool;
class Transfer;

/// What a client asks. Nothing is added to the headers but `Host` and `Content-Length`, and the URL's user
/// information is never sent.
struct Request {
    std::string method = "GET";
    Url url;
    Headers headers;
    std::string body;
};

/// An answer whose header has arrived. The body is pulled, by one task at a time and under the request's context.
/// Destroying the answer drops what is unread; a connection is kept only when nothing was.
class Response {
public:
    explicit Response(std::unique_ptr<Transfer> transfer);
    Response(Response&& other) noexcept;
    Response& operator=(Response&& other) noexcept;
    ~Response();

    int status() const;
    const Headers& headers() const;
    /// The URL that gave this answer.
    const Url& url() const;
    /// Empty when the server states no length.
    std::optional<std::int64_t> ContentLength() const;

    /// Reads at least one byte into a non-empty buffer; 0 at the end. A body that is cut short fails with
    /// `ErrorKind::UnexpectedEnd`.
    Result<std::size_t> Read(std::span<char> buffer);
    /// The body's first `limit` bytes. Ask for one more than is allowed to learn whether it is too large.
    Result<std::string> ReadAll(std::size_t limit);

private:
    std::unique_ptr<Transfer> transfer_;
};

/// Whatever exchanges one request for one answer, without following redirects.
class Transport {
public:
    virtual ~Transport() = default;

    /// Any status is a success. When the context ends, this and the answer's reads fail with its error.
    virtual Result<Response> Send(const Context& context, const Request& request) = 0;
};

/// An exceeded limit fails with `ErrorKind::DeadlineExceeded`. A limit on a whole exchange is its context's business.
struct ClientOptions {
    /// For resolving, connecting and the TLS handshake together.
    Duration connectLimit = 30s;
    /// From the moment that a connection is ready until the answer's header is complete.
    std::optional<Duration> headerLimit;
    /// How long one `Read` waits for data. Time between reads does not count.
    std::optional<Duration> stallLimit;
    /// A connection that has been idle for longer is not used again.
    Duration idleLimit = 90s;
    Duration keepAlivePeriod = 30s;

    /// Further requests wait for their turn. With 1, all requests to a host share one kept connection.
    std::optional<int> connectionsPerHost;
    int idleConnectionsPerHost = 2;
    int idleConnections = 16;

    /// Whether the environment's proxy is used. Loopback is always reached directly.
    bool useProxy = true;
    /// A file of certificates to trust in place of the system's.
    std::string certificateFile = Environment("SSL_CERT_FILE");
};

/// An HTTP/1.1 client that verifies certificates and keeps connections. It has no threads: a request makes progress
/// while its task waits for it. Thread-safe, and an answer may outlive the client.
class Client final : public Transport {
public:
    explicit Client(ClientOptions options = {});
    ~Client() override;

    Result<Response> Send(const Context& context, const Request& request) override;
    /// Drops the idle connections. Every request and answer, present or future, fails as canceled.
    void Close();

private:
    const ClientOptions options_;
    const std::shared_ptr<ConnectionPool> pool_;
};

}  // namespace tovrel::http
