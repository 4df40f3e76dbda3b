#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "http/Client.h"

struct curl_slist;

namespace tovrel::http {

class CurlHandle;

/// One request and its answer on a pooled connection. libcurl runs only while the caller waits with everything
/// received so far consumed, so a slow reader holds the server back instead of filling memory.
class Transfer {
public:
    Transfer(const Context& context, std::shared_ptr<ConnectionPool> pool, Url url);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer();

    /// Sends the request and waits for the answer's header.
    Result<void> Start(const Request& request, const ClientOptions& options);
    Result<std::size_t> Read(std::span<char> buffer);

    const Url& url() const { return url_; }
    int status() const { return status_; }
    const Headers& headers() const { return headers_; }

private:
    void SetConnectionOptions(const ClientOptions& options);
    Result<void> SetRequest(const Request& request);
    void SetCallbacks();

    void OnHeaderLine(std::string_view line);
    /// False when libcurl has to hold the bytes back.
    bool OnBody(std::string_view bytes);

    /// Runs libcurl until `ready()`, the transfer's end or `deadline_`.
    template <typename Predicate>
    Result<void> Drive(const char* timeoutText, Predicate ready);
    /// Does what can be done without waiting.
    void Advance();
    void ReleaseConnection();

    CancelScope scope_;
    const std::shared_ptr<ConnectionPool> pool_;
    const Url url_;
    std::unique_ptr<CurlHandle> handle_;
    Subscription wakeUp_;
    curl_slist* requestHeaders_ = nullptr;
    std::string errorText_;

    std::optional<Duration> headerLimit_;
    std::optional<Duration> stallLimit_;
    std::optional<TimePoint> deadline_;

    int status_ = 0;
    Headers headers_;
    bool headerComplete_ = false;
    /// What is still free of the buffer of the `Read` in progress.
    std::span<char> room_;
    /// What arrived without room for it, from `overflowRead_` on.
    std::string overflow_;
    std::size_t overflowRead_ = 0;
    bool paused_ = false;
    /// Set once the transfer has ended.
    std::optional<Result<void>> outcome_;
};

}  // namespace tovrel::http
