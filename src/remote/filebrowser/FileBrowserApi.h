#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/Condition.h"
#include "base/TaskGroup.h"
#include "http/Client.h"
#include "remote/Config.h"

namespace tovrel::remote {

/// What a session token says of itself. Its signature is the server's business.
struct fbClaims {
    /// Unix seconds.
    std::int64_t expiry = 0;
    std::uint64_t userId = 0;
    bool download = false;
    bool rename = false;
};

/// The meaning of a status of the API.
Result<void> fbStatus(int status);

/// One account's session with a File Browser server. It signs every request with a token, which it renews in time and
/// never sends outside the server's API. Thread-safe.
class FileBrowserApi final : private http::Transport {
public:
    /// How long one log-in or renewal may take.
    static constexpr Duration kAuthenticationLimit = 25s;

    /// The profile is normalised, and `base` is its URL.
    FileBrowserApi(Config config, http::Url base, const http::ClientOptions& options,
                   Duration authenticationLimit = kAuthenticationLimit);

    /// Ends with `Close`.
    const Context& context() const { return tasks_.context(); }
    fbClaims claims() const;
    http::Url endpoint(std::string_view kind, std::string_view path = {}, const http::Query& query = {}) const;

    Result<void> LogIn(const Context& context);
    /// Follows redirects within the API.
    Result<http::Response> Do(const Context& context, const http::Request& request);
    /// What to tell the user of a failed request or read.
    Error requestError(const Context& context, const Error& error) const;
    /// Ends every request, and waits for a running log-in.
    void Close();

private:
    struct Session {
        std::string token;
        fbClaims claims;
        /// Renewed because the server asked for it. A server asks on every answer while tokens live for an hour or
        /// less, so it is not asked again on this one's behalf.
        bool askedFor = false;
    };

    Result<http::Response> Send(const Context& context, const http::Request& request) override;
    bool accepts(const http::Url& url) const;

    /// A token other than the rejected one. All who need a new one share one authentication.
    Result<std::string> token(const Context& context, std::string_view rejected);
    Result<Session> authenticate(const Session& previous);
    void Adopt(Result<Session> session);
    Result<std::string> authRequest(const Context& context, std::string_view kind, std::string_view token,
                                    std::string body);

    const Config config_;
    const http::Url base_;
    const Duration authenticationLimit_;
    http::Client client_;

    mutable std::mutex mutex_;
    Condition changed_;
    Session session_;
    /// Unix nanoseconds: a token also ages while this machine sleeps.
    std::int64_t renewAt_ = 0;
    /// The next renewal is the one that the server asked for.
    bool renewalAskedFor_ = false;
    bool authenticating_ = false;
    std::optional<Error> failure_;
    TimePoint failedAt_;
    TaskGroup tasks_;
};

}  // namespace tovrel::remote
