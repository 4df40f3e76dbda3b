#pragma once

#include <functional>
#include <string>

#include "http/Client.h"
#include "update/Manifest.h"

namespace tovrel::update {

/// A verified manifest, with the bytes that were signed.
struct Release {
    Manifest manifest;
    std::string envelope;
};

/// Fetches releases from the feed's HTTPS origin, which it never leaves.
class Client {
public:
    /// Takes the number of bytes written so far.
    using Progress = std::function<void(std::uint64_t written)>;

    static constexpr Duration kStallLimit = 45s;

    /// `key` is the 32-byte public key. With an empty feed or key, nobody is contacted.
    Client(std::string feed, std::string key, Duration stallLimit = kStallLimit);

    Result<Release> Check(const Context& context);
    /// Creates `path` with exactly the signed bytes, or leaves no file. A transfer that stalls fails as canceled.
    Result<void> Download(const Context& context, const std::string& path, const Progress& progress,
                          const Artifact& artifact);

private:
    Result<http::Url> FeedUrl() const;
    Result<http::Response> get(const Context& context, const http::Url& url);

    const std::string feed_;
    const std::string key_;
    http::Client http_;
};

}  // namespace tovrel::update
