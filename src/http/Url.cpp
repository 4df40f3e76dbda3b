/*
 * Splits URL text into parts, resolves references against a base and puts the parts together
 * again. `Parse` takes the fragment, query, scheme and authority off a shrinking view, and what is
 * left is the path. `Resolve` parses the reference the same way, then fills the parts it lacks
 * from this URL, and `ToString` is the way back. `host` keeps its port and brackets, which
 * `Hostname`, `Port` and `Origin` separate on each call.
 */
#include "http/Url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <vector>

#include <fmt/core.h>

#include "base/Text.h"

namespace tovrel::http {

namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kSchemeCharacters = "abcdefghijklmnopqrstuvwxyz0123456789+-.";
constexpr std::string_view kKeptInPath = "/!$&'()*+,;=:@[]%";
constexpr std::string_view kKeptInUserInfo = "$&+,;=";
constexpr std::string_view kForbiddenInHostname = " \\^`{|}[]<>\"";

bool ConsistsOf(std::string_view text, std::string_view characters) {
    return text.find_first_not_of(characters) == text.npos;
}

/// Shortens `text` to what stands before the separator, and returns what stood after it.
std::string CutOff(std::string_view& text, std::string_view separator) {
    const auto parts = Cut(text, separator);
    // A missing and an empty part come out alike, so `a?` parses like `a` and loses its question
    // mark.
    if (!parts) {
        return {};
    }
    text = parts->first;
    return std::string(parts->second);
}

/// Removes the scheme from `text` and returns it in lower case.
Result<std::string> TakeScheme(std::string_view& text) {
    const auto parts = Cut(text, ":");
    if (!parts || Contains(parts->first, "/")) {
        return std::string();
    }
    std::string scheme = ToLower(parts->first);
    if (scheme.empty() || !ConsistsOf(scheme.substr(0, 1), kLetters) || !ConsistsOf(scheme, kSchemeCharacters)) {
        return Fail("invalid URL scheme");
    }
    text = parts->second;
    return scheme;
}

std::pair<std::string_view, std::string_view> SplitHostPort(std::string_view host) {
    const std::size_t colon = host.rfind(':');
    // In `[::1]` the last colon is part of the address, while `[::1]:80` ends in a digit and
    // splits into `[::1]` and `80`.
    if (colon == host.npos || host.ends_with(']')) {
        return {host, {}};
    }
    return {host.substr(0, colon), host.substr(colon + 1)};
}

Result<void> CheckHost(std::string_view host) {
    auto [name, port] = SplitHostPort(host);
    const bool bracketed = name.starts_with('[') && name.ends_with(']');
    if (bracketed) {
        name = name.substr(1, name.size() - 2);
    }
    // Rejects a bare IPv6 address: `::1` splits into `:` and port `1`, and the colon left in the
    // name gives it away.
    if (name.find_first_of(kForbiddenInHostname) != name.npos || (!bracketed && Contains(name, ":"))) {
        return Fail("invalid host in URL");
    }
    if (!ConsistsOf(port, kDigits)) {
        return Fail("invalid port in URL");
    }
    return {};
}

Result<void> ParseAuthority(std::string_view authority, Url& url) {
    if (const std::size_t at = authority.rfind('@'); at != authority.npos) {
        std::string_view escapedName = authority.substr(0, at);
        // Has to precede the next line, as it shortens `escapedName` to the name. Cutting before
        // unescaping keeps an escaped colon inside its part.
        const auto password = Unescape(CutOff(escapedName, ":"));
        const auto name = Unescape(escapedName);
        if (!name || !password) {
            return Fail("invalid user information in URL");
        }
        url.user = UserInfo{*name, *password};
        authority.remove_prefix(at + 1);
    }
    url.host = authority;
    return CheckHost(authority);
}

/// Unlike cleaning a file's path, this keeps empty elements and a trailing slash.
std::string RemoveDotSegments(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    // `/a/b/../c` gives the segments a, b, .., c; the dots remove b, and `/a/c` remains.
    const auto segments = Split(TrimPrefix(path, "/"), "/");
    std::vector<std::string_view> kept;
    for (const std::string_view segment : segments) {
        if (segment == ".." && !kept.empty()) {
            kept.pop_back();
        } else if (segment != "." && segment != "..") {
            kept.push_back(segment);
        }
    }
    // A trailing dot segment names a folder, so an empty element keeps the slash: `/a/b/..`
    // becomes `/a/`.
    if (segments.back() == "." || segments.back() == "..") {
        kept.emplace_back();
    }
    return "/" + JoinTexts(kept, "/");
}

}  // namespace

Result<Url> Url::Parse(std::string_view text) {
    // With a signed `char`, the bytes of UTF-8 text would be negative and count as control
    // characters.
    if (std::ranges::any_of(text, [](unsigned char byte) { return byte < ' ' || byte == 0x7f; })) {
        return Fail("invalid control character in URL");
    }
    Url url;
    // The fragment goes first because it may contain a `?`, and both go before the scheme because
    // they may contain colons and slashes.
    url.fragment = CutOff(text, "#");
    url.query = CutOff(text, "?");
    TRY_ASSIGN(url.scheme, TakeScheme(text));
    // `localhost:80` ends up here too, with the scheme `localhost` and the opaque part `80`.
    if (!url.scheme.empty() && !text.starts_with('/')) {
        url.opaque = text;
        return url;
    }
    if (text.starts_with("//")) {
        const std::size_t pathStart = std::min(text.find('/', 2), text.size());
        TRY(ParseAuthority(text.substr(2, pathStart - 2), url));
        text.remove_prefix(pathStart);
    }
    if (!Unescape(text)) {
        return Fail("invalid URL escape");
    }
    // `%` is among the kept characters, so escapes already there are not escaped twice.
    url.escapedPath = Escape(text, kKeptInPath);
    return url;
}

Result<Url> Url::Resolve(std::string_view reference) const {
    TRY_ASSIGN(Url target, Parse(reference));
    const bool ownAuthority = !target.scheme.empty() || !target.host.empty() || target.user;
    if (target.scheme.empty()) {
        target.scheme = scheme;
    }
    if (!ownAuthority) {
        target.user = user;
        target.host = host;
        if (target.escapedPath.empty()) {
            target.escapedPath = escapedPath;
            // A lone `?` clears the query, while an empty reference or a mere fragment keeps the
            // old one.
            target.query = reference.starts_with('?') ? target.query : query;
        } else if (!target.escapedPath.starts_with('/')) {
            // `c` found at `/a/b` becomes `/a/c`. With an empty base path `rfind` gives `npos`,
            // which plus 1 is 0, so nothing is inserted and `RemoveDotSegments` adds the slash.
            target.escapedPath.insert(0, escapedPath.substr(0, escapedPath.rfind('/') + 1));
        }
    }
    target.escapedPath = RemoveDotSegments(target.escapedPath);
    return target;
}

std::string Url::ToString() const {
    std::string text = scheme.empty() ? "" : scheme + ":";
    if (!opaque.empty()) {
        text += opaque;
    } else if (!host.empty() || user || (!scheme.empty() && !escapedPath.empty()) || escapedPath.starts_with("//")) {
        // A path that begins with "//" would read as a host, so it follows an empty one.
        text += "//";
        if (user) {
            text += Escape(user->name, kKeptInUserInfo);
            text += user->password.empty() ? "@" : ":" + Escape(user->password, kKeptInUserInfo) + "@";
        }
        text += host;
        text += escapedPath.empty() || escapedPath.starts_with('/') ? escapedPath : "/" + escapedPath;
    } else {
        text += escapedPath;
    }
    text += query.empty() ? "" : "?" + query;
    text += fragment.empty() ? "" : "#" + fragment;
    return text;
}

bool Url::IsHttp() const {
    return (scheme == "http" || scheme == "https") && !Hostname().empty();
}

std::string Url::Hostname() const {
    return std::string(Trim(SplitHostPort(host).first, "[]"));
}

std::string Url::Port() const {
    return std::string(SplitHostPort(host).second);
}

std::string Url::Origin() const {
    const std::string port = Port();
    const char* defaultPort = scheme == "https" ? "443" : "80";
    return fmt::format("{}://{}:{}", scheme, ToLower(SplitHostPort(host).first), port.empty() ? defaultPort : port);
}

std::string Url::Path() const {
    return Unescape(escapedPath).value_or(escapedPath);
}

std::string JoinHostPort(std::string_view hostname, std::int64_t port) {
    return Contains(hostname, ":") ? fmt::format("[{}]:{}", hostname, port) : fmt::format("{}:{}", hostname, port);
}

bool IsLoopbackAddress(const std::string& hostname) {
    in_addr version4{};
    if (::inet_pton(AF_INET, hostname.c_str(), &version4) == 1) {
        return ntohl(version4.s_addr) >> IN_CLASSA_NSHIFT == IN_LOOPBACKNET;
    }
    in6_addr version6{};
    return ::inet_pton(AF_INET6, hostname.c_str(), &version6) == 1 && IN6_IS_ADDR_LOOPBACK(&version6);
}

}  // namespace tovrel::http
