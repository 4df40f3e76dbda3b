#pragma once

#include <string>

#include "base/Number.h"
#include "http/Client.h"

namespace tovrel::upnp {

/// The most that is accepted of a description or of an answer.
constexpr std::size_t kDocumentLimit = kMiB;

/// How long devices are waited for.
struct Limits {
    /// One request with all of its answer.
    Duration exchange = 6s;
    /// A whole search, descriptions included, and the part of it in which replies are taken.
    Duration search = 5s;
    Duration searchReplies = 3s;
    /// A whole load, and the part of it in which the previous track has to stop by itself.
    Duration load = 20s;
    Duration loadStop = 3s;
    /// For the position of a track that was started to begin moving.
    Duration trackOpen = 8s;
    /// After this, a renderer that acknowledged a seek and sits where it was has ignored it.
    Duration seekEffect = 1s;
    /// Between two reads while a state is waited for.
    Duration statePoll = 150ms;
};

struct Answer {
    int status = 0;
    /// Cut after one byte more than `kDocumentLimit`.
    std::string body;
};

/// The HTTP client of all traffic with devices: never through a proxy, and never redirected. Thread-safe.
class Client {
public:
    explicit Client(Limits limits = {});

    const Limits& limits() const { return limits_; }

    Result<Answer> Get(const Context& context, const std::string& url);
    Result<Answer> Post(const Context& context, const std::string& url, http::Headers headers, std::string body);

private:
    Result<Answer> Exchange(const Context& context, const std::string& url, http::Request request);

    const Limits limits_;
    http::Client transport_;
};

}  // namespace tovrel::upnp
