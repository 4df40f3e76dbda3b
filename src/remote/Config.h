#pragma once

#include <cstdint>
#include <string>

#include "base/Json.h"

namespace tovrel::remote {

/// A connection profile: everything needed to open a source again.
struct Config {
    bool operator==(const Config&) const = default;

    /// The URL of an HTTP file or a File Browser server, or a torrent's magnet link or path.
    std::string source;
    std::string label;
    /// "ftp", "sftp", "filebrowser", "http", "https" or "torrent".
    std::string protocol;
    std::string host;
    /// 0 means the protocol's default.
    std::int64_t port = 0;
    std::string user;
    std::string password;
    /// The start folder.
    std::string path;
    bool remember = false;
    /// The SSH host-key fingerprint that the user accepted.
    std::string trust;
};

json::Value ToJson(const Config& config);
Result<void> FromJson(const json::Value& value, Config& config);

}  // namespace tovrel::remote
