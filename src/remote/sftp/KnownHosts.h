#pragma once

#include <string>

#include "base/Result.h"
#include "remote/Config.h"

namespace tovrel::remote {

/// A server's public key as a known-hosts line spells it.
struct HostKey {
    /// "SHA256:…", as OpenSSH prints it.
    std::string Fingerprint() const;

    std::string algorithm;
    std::string base64;
};

/// Accepts a key that the known-hosts file lists for the profile's server. A server without any key there fails with
/// a `TrustError`, unless the profile's `trust` is the key's fingerprint: then the key is added to the file.
Result<void> CheckHostKey(const std::string& knownHostsPath, const Config& config, const HostKey& key);

}  // namespace tovrel::remote
