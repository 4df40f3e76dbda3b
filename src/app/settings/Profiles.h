#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/Config.h"

namespace tovrel::app {

/// The contents of the settings file.
struct Profiles {
    /// The saved servers, newest first.
    std::vector<remote::Config> hosts;
    /// Absent means on.
    std::optional<bool> preload;
    bool showStatistics = false;
    std::vector<std::string> recentPlaylists;
};

/// The form in which a profile is saved and compared.
remote::Config normalized(remote::Config profile);
/// Two profiles with the same key are the same saved server.
std::string profileKey(const remote::Config& profile);
std::vector<remote::Config> WithoutPasswords(std::vector<remote::Config> hosts);

/// Also reads the older form, which holds a single profile. Passwords that a file holds are kept, so that the caller
/// can move them out of it.
Result<Profiles> DecodeProfiles(std::string_view text);
/// Never writes a password.
std::string EncodeProfiles(const Profiles& profiles);

}  // namespace tovrel::app
