#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/peers/Peer.h"

namespace tovrel::inline support {

/// nginx serving a folder on loopback, plain and over TLS. The same files are under /auth/ for tester / secret, and
/// under /norange/, where a range request gets a 200.
class Nginx {
public:
    /// `directives` go into the server block.
    explicit Nginx(const std::string& root, std::string_view directives = {});

    int port() const { return port_; }
    /// `path` begins with a slash.
    std::string Url(std::string_view path) const;
    std::string TlsUrl(std::string_view path) const;
    /// The file of the self-signed certificate that clients have to trust.
    std::string Certificate() const { return folder_ / "cert.pem"; }
    /// One line per finished request: method, URI, status, body bytes and the Range header.
    std::vector<std::string> Requests() const;

    /// Kills the server; `Start` brings it back on the same ports.
    void Stop() { peer_.reset(); }
    void Start();
    Peer& peer() { return peer_.value(); }

private:
    TempFolder folder_;
    const int port_ = FreePort();
    int tlsPort_ = FreePort();
    std::optional<Peer> peer_;
};

}  // namespace tovrel::inline support
