#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "http/Server.h"

namespace tovrel::inline support {

/// A strict File Browser server under /fb/ for tester / secret, serving a folder. Whatever the client is not meant to
/// send gets a 400. A listing also holds items that no client should show, and "/away" redirects out of the API.
/// Like the real server, it lists a link to a file with its target's size and time but serves it with the link's own
/// time, lists a broken link as "invalid_link" and fails to serve it, and asks for a renewal on every answer to a
/// token that expires within the hour.
class FileBrowserServer {
public:
    explicit FileBrowserServer(std::string root);

    std::string Url() const { return server_.origin() + "/fb/"; }
    /// Makes every token handed out so far invalid.
    void RevokeTokens() { ++generation_; }

    std::atomic<int> userId = 7;
    std::atomic<bool> mayRename = true;
    /// For the tokens handed out from now on.
    std::atomic<std::int64_t> tokenSeconds = 2 * 60 * 60;
    std::atomic<int> logins = 0;
    std::atomic<int> renewals = 0;
    std::atomic<int> probes = 0;

private:
    void Handle(http::ResponseWriter& writer, const http::ServerRequest& request);
    void HandleSigned(http::ResponseWriter& writer, const http::ServerRequest& request);
    void List(http::ResponseWriter& writer, const std::string& path) const;
    void Download(http::ResponseWriter& writer, const http::ServerRequest& request, const std::string& path);
    int Move(const std::string& path, http::Query query) const;
    std::string Token();
    /// The expiry of a token that is still good, else 0.
    std::int64_t ExpiryOf(const std::string& token);

    const std::string root_;
    std::atomic<int> generation_ = 0;
    std::mutex mutex_;
    /// Expiry by token.
    std::map<std::string, std::int64_t> issued_;
    http::Server server_;
};

}  // namespace tovrel::inline support
