#pragma once

#include <atomic>
#include <string>

#include "http/Server.h"

namespace tovrel::inline support {

/// A strict File Browser server under /fb/ for tester / secret, serving a folder. Whatever the client is not meant to
/// send gets a 400. A listing also holds items that no client should show, and "/away" redirects out of the API.
class FileBrowserServer {
public:
    explicit FileBrowserServer(std::string root);

    std::string Url() const { return server_.origin() + "/fb/"; }
    /// Makes every token handed out so far invalid.
    void RevokeTokens() { ++generation_; }

    std::atomic<int> userId = 7;
    std::atomic<bool> mayRename = true;
    /// Until the next renewal, answers carry `X-Renew-Token`.
    std::atomic<bool> urgeRenewal = false;
    std::atomic<int> logins = 0;
    std::atomic<int> renewals = 0;
    std::atomic<int> probes = 0;

private:
    void Handle(http::ResponseWriter& writer, const http::ServerRequest& request);
    void HandleSigned(http::ResponseWriter& writer, const http::ServerRequest& request);
    void List(http::ResponseWriter& writer, const std::string& path) const;
    void Download(http::ResponseWriter& writer, const http::ServerRequest& request, const std::string& path);
    int Move(const std::string& path, http::Query query) const;
    std::string Token() const;

    const std::string root_;
    const std::int64_t expiry_;
    std::atomic<int> generation_ = 0;
    http::Server server_;
};

}  // namespace tovrel::inline support
