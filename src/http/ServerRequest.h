#pragma once

#include <string>

#include "base/Context.h"
#include "http/Escape.h"
#include "http/Headers.h"

namespace tovrel::http {

/// A request as a handler sees it.
struct ServerRequest {
    bool IsGetOrHead() const { return method == "GET" || method == "HEAD"; }

    /// Empty when the key is absent.
    std::string QueryValue(const std::string& key) const {
        const auto found = query.find(key);
        return found == query.end() ? std::string() : found->second;
    }

    /// Ends when the client hangs up, the server closes or the handler returns.
    Context context;
    std::string method;
    /// Unescaped, and not cleaned.
    std::string path;
    Query query;
    Headers headers;
    std::string body;
};

}  // namespace tovrel::http
