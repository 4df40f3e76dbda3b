#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "app/Events.h"
#include "app/settings/Profiles.h"
#include "platform/CredentialStore.h"

namespace tovrel::app {

/// The settings file and the remembered passwords that go with it. Every call reads the file afresh, and none writes a
/// file that it could not read. Thread-safe, but slow: never for the main thread.
class Settings {
public:
    /// The end of `life` gives up on a keyring that is waiting for the user.
    Settings(const Context& life, const Events& events, std::string home);

    /// Answers `ready`, and tells `onPreload` that preference before the interface hears of it.
    Result<void> profile(const std::function<void(bool)>& onPreload);

    /// Puts the server first among the saved ones.
    Result<void> save(const remote::Config& profile);
    Result<void> forgetSource(const remote::Config& profile);
    /// Empty when none is remembered.
    std::string rememberedPassword(const remote::Config& profile);
    /// With their remembered passwords, newest first; none when the file cannot be read.
    std::vector<remote::Config> savedHosts();

    /// Emits the changed list as `playlist-history`.
    Result<void> updateRecentPlaylists(const std::function<void(std::vector<std::string>&)>& change);
    Result<void> savePreload(bool enabled);
    Result<void> saveStatistics(bool enabled);

private:
    using Lock = std::lock_guard<std::mutex>;

    Result<Profiles> Read();
    Result<Profiles> Update(const Lock& lock, const std::function<void(Profiles&)>& change);
    Result<Profiles> readProfiles(const Lock& lock);
    Result<void> writeProfiles(const Lock& lock, const Profiles& profiles);

    const Context life_;
    const Events& events_;
    const std::string home_;
    const std::string path_;
    const platform::CredentialStore credentials_;
    /// The innermost lock: nothing else is taken while it is held.
    std::mutex profileMu_;
    /// Whether the user has heard that passwords cannot be remembered here.
    bool toldNoKeyring_ = false;
};

/// Where full downloads are saved.
std::string DownloadFolder(const std::string& home);

}  // namespace tovrel::app
