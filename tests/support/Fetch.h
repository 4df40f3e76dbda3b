#pragma once

#include <string>

#include "http/Client.h"
#include "support/Must.h"

namespace tovrel::inline support {

struct Fetched {
    int status = 0;
    http::Headers headers;
    std::string body;
    /// False when the body was cut short.
    bool whole = false;
};

/// Sends one request on a connection of its own, and reads as much of the answer as there is.
inline Fetched Fetch(const std::string& url, const http::Headers& headers = {}, const std::string& method = "GET") {
    auto response = Must(http::Client().Send({}, {method, Must(http::Url::Parse(url)), headers}));
    Fetched fetched{response.status(), response.headers()};
    std::string buffer(1 << 16, '\0');
    auto count = response.Read(buffer);
    for (; count && *count > 0; count = response.Read(buffer)) {
        fetched.body.append(buffer, 0, *count);
    }
    fetched.whole = count.has_value();
    return fetched;
}

}  // namespace tovrel::inline support
