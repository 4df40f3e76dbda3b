#pragma once

#include <string>

namespace tovrel::remote {

/// The detail of the error of an SSH host whose key is not yet known.
struct TrustError {
    /// "host:port"
    std::string host;
    /// "SHA256:…", as OpenSSH prints it.
    std::string fingerprint;
};

}  // namespace tovrel::remote
