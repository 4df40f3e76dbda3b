#pragma once

#include <string>
#include <string_view>

#include <fmt/core.h>

#include "base/Clock.h"
#include "base/Sha256.h"
#include "base/Text.h"
#include "remote/Config.h"

// What the sources with a folder tree on a server have in common.
namespace tovrel::remote {

/// How long a server may keep one use of a connection waiting.
constexpr Duration kUseLimit = 20s;

/// The most entries that one folder listing may have. A folder at this bound costs the back end and the window together
/// well under 1 GiB, and one of 100,000 files still lists.
constexpr std::size_t kListingEntryLimit = 100'000;

/// "This FTP folder listing exceeds the 32 MiB limit", for a server of `kind` and a limit in words.
inline Error ListingTooLarge(std::string_view kind, std::string_view limit) {
    return Error(fmt::format("This {} folder listing exceeds the {} limit", kind, limit));
}

inline Error TooManyEntries(std::string_view kind) {
    return ListingTooLarge(kind, fmt::format("{},{:03}-entry", kListingEntryLimit / 1000, kListingEntryLimit % 1000));
}

/// The `ID` of an account on a server. The port must have been filled in.
inline std::string identity(const Config& config) {
    return Sha256Hex(config.protocol + ":" + config.host + ":" + std::to_string(config.port) + ":" + config.user);
}

/// Whether a name that a server listed is that of something inside the listed folder.
inline bool IsEntryName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && !Contains(name, "/");
}

inline Error ConnectionClosed() {
    return Error("Connection closed");
}

}  // namespace tovrel::remote
