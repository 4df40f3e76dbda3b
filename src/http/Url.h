#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "http/Escape.h"

namespace tovrel::http {

struct UserInfo {
    bool operator==(const UserInfo&) const = default;

    std::string name;
    std::string password;
};

/// A URL or a relative reference (RFC 3986): `scheme://user@host/path?query#fragment`, or `scheme:opaque?query`.
struct Url {
    /// Lower-cases the scheme and escapes what a path may not hold, such as a space. Fails on a control character, a
    /// malformed host or port, and a broken escape outside the query. The error never quotes the text, which may hold
    /// a password.
    static Result<Url> Parse(std::string_view text);

    bool operator==(const Url&) const = default;

    /// The URL that a reference found at this one points to. An empty reference gives this URL.
    Result<Url> Resolve(std::string_view reference) const;
    std::string ToString() const;

    /// Whether this is an "http" or "https" URL with a host name.
    bool IsHttp() const;
    /// Without the port, and without the brackets of an IPv6 address.
    std::string Hostname() const;
    /// The port as written; empty when there is none.
    std::string Port() const;
    /// "scheme://hostname:port" in lower case, with 443 or 80 where no port is written. For comparing.
    std::string Origin() const;

    /// The path without its escapes.
    std::string Path() const;
    void SetPath(std::string_view path) { escapedPath = EscapePath(path); }

    std::string scheme;
    /// What follows the scheme when that does not begin with a slash.
    std::string opaque;
    std::optional<UserInfo> user;
    /// As written, with the port.
    std::string host;
    std::string escapedPath;
    /// As written, without the "?". See `ParseQuery` and `EncodeQuery`.
    std::string query;
    /// As written, without the "#".
    std::string fragment;
};

/// "host:port", with the host in brackets when it is an IPv6 address.
std::string JoinHostPort(std::string_view hostname, std::int64_t port);

/// Whether the host name is a literal address of 127.0.0.0/8 or ::1.
bool IsLoopbackAddress(const std::string& hostname);

}  // namespace tovrel::http
