/*
 * Keeps the settings in one JSON file and the remembered passwords in the keyring, and reports
 * changes as events. A change holds `profileMu_` while `Update` reads the file, alters the result
 * and writes it back, so two changes through the same object cannot lose each other's work.
 * Reading joins the passwords to their hosts and writing parts them again, with the hash of
 * `profileKey` linking a host to its keyring entry. The events carry hosts without passwords.
 */
#include "app/settings/Settings.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include <fmt/core.h>

#include "base/AtomicFile.h"
#include "base/FileSystem.h"
#include "base/Path.h"
#include "base/Sha256.h"

namespace tovrel::app {

namespace {

constexpr std::size_t kMostHosts = 50;

// Hashed, because a keyring stores attributes in the clear and a key may hold a private URL.
std::string AccountOf(const remote::Config& profile) {
    return Sha256Hex(profileKey(profile));
}

// Each settings file has its own passwords, so that a run with another home never removes the user's.
std::string ScopeOf(const std::string& settingsPath) {
    return Sha256Hex(AbsolutePath(settingsPath).value_or(settingsPath));
}

void RemoveHost(Profiles& profiles, const remote::Config& profile) {
    std::erase_if(profiles.hosts, [key = profileKey(profile)](const auto& host) { return profileKey(host) == key; });
}

}  // namespace

// `path_` is built from `home_` and `credentials_` from `path_`, so their order of declaration in
// the class matters. `events` is kept by reference and must outlive this object.
Settings::Settings(const Context& life, const Events& events, std::string home)
    : life_(life),
      events_(events),
      home_(std::move(home)),
      path_(path::Join(home_, ".tovrel.json")),
      credentials_(ScopeOf(path_)) {}

Result<void> Settings::profile(const std::function<void(bool)>& onPreload) {
    TRY_ASSIGN(const Profiles profiles, Read());
    const bool preload = profiles.preload.value_or(true);
    onPreload(preload);

    const auto hosts = WithoutPasswords(profiles.hosts);
    events_.event("hosts", {{"hosts", hosts}, {"preload", preload}});
    events_.event("preferences",
                  {{"show_statistics", profiles.showStatistics}, {"download_directory", DownloadFolder(home_)}});
    events_.event("playlist-history", {{"paths", profiles.recentPlaylists}});
    if (!hosts.empty()) {
        events_.event("profile", {{"config", hosts.front()}});
    }
    return {};
}

// Dropping the old entry before adding the new one moves a known server to the front without a
// duplicate. With 50 saved, a new one pushes out the last, whose password `writeProfiles` then
// removes from the keyring.
Result<void> Settings::save(const remote::Config& profile) {
    const auto putFirst = [&](Profiles& profiles) {
        RemoveHost(profiles, profile);
        profiles.hosts.insert(profiles.hosts.begin(), normalized(profile));
        // The minimum keeps `resize` from padding a short list with empty profiles.
        profiles.hosts.resize(std::min(profiles.hosts.size(), kMostHosts));
    };
    const Lock lock(profileMu_);
    TRY_ASSIGN(const Profiles saved, Update(lock, putFirst));
    events_.event("hosts", {{"hosts", WithoutPasswords(saved.hosts)}});
    return {};
}

Result<void> Settings::forgetSource(const remote::Config& profile) {
    const Lock lock(profileMu_);
    TRY_ASSIGN(const Profiles saved, Update(lock, [&](Profiles& profiles) { RemoveHost(profiles, profile); }));
    events_.event("hosts", {{"hosts", WithoutPasswords(saved.hosts)}});
    events_.event("source-removed");
    events_.status("Removed saved source");
    return {};
}

std::string Settings::rememberedPassword(const remote::Config& profile) {
    const Profiles profiles = Read().value_or(Profiles());
    const auto found = std::ranges::find_if(profiles.hosts, [key = profileKey(profile)](const remote::Config& host) {
        return host.remember && profileKey(host) == key;
    });
    return found == profiles.hosts.end() ? "" : found->password;
}

std::vector<remote::Config> Settings::savedHosts() {
    return Read().value_or(Profiles()).hosts;
}

// `change` runs with the mutex held, so it must not call back into this object, where the same
// thread would block.
Result<void> Settings::updateRecentPlaylists(const std::function<void(std::vector<std::string>&)>& change) {
    const Lock lock(profileMu_);
    TRY_ASSIGN(const Profiles saved, Update(lock, [&](Profiles& profiles) { change(profiles.recentPlaylists); }));
    events_.event("playlist-history", {{"paths", saved.recentPlaylists}});
    return {};
}

Result<void> Settings::savePreload(bool enabled) {
    // The unnamed lock lives to the end of the full expression, so it covers the whole of
    // `Update`.
    TRY(Update(Lock(profileMu_), [&](Profiles& profiles) { profiles.preload = enabled; }));
    return {};
}

Result<void> Settings::saveStatistics(bool enabled) {
    TRY(Update(Lock(profileMu_), [&](Profiles& profiles) { profiles.showStatistics = enabled; }));
    return {};
}

Result<Profiles> Settings::Read() {
    return readProfiles(Lock(profileMu_));
}

// The lock is only passed on: asking for it makes a caller hold one. A failed read returns before
// `change`, so a damaged file is not overwritten with defaults.
Result<Profiles> Settings::Update(const Lock& lock, const std::function<void(Profiles&)>& change) {
    TRY_ASSIGN(Profiles profiles, readProfiles(lock));
    change(profiles);
    TRY(writeProfiles(lock, profiles));
    return profiles;
}

Result<Profiles> Settings::readProfiles(const Lock& lock) {
    const auto text = ReadFile(path_);
    if (!text && text.error().Is(ErrorKind::NotExist)) {
        return Profiles();
    }
    TRY(text);
    auto profiles = DecodeProfiles(*text);
    if (!profiles) {
        return Fail(profiles.error().Wrap(path_ + ": "));
    }

    bool fileHoldsPassword = false;
    for (remote::Config& host : profiles->hosts) {
        // A password in the file wins over the keyring's, which is not asked; the rewrite below
        // then stores it there.
        if (!host.password.empty()) {
            fileHoldsPassword = true;
            // One that is not to be remembered goes with the rewrite.
            host = normalized(std::move(host));
        } else if (host.remember) {
            host.password = credentials_.Password(life_, AccountOf(host));
        }
    }
    if (fileHoldsPassword) {
        // Should the keyring refuse, the file stays as it is and the next read tries again. Where there is none, the
        // passwords leave the file all the same.
        std::ignore = writeProfiles(lock, *profiles);
    }
    return profiles;
}

// Stores the passwords first and writes the file last, so a keyring error other than a missing
// keyring returns while the file still holds what it held.
Result<void> Settings::writeProfiles(const Lock&, const Profiles& profiles) {
    std::set<std::string> remembered;
    std::optional<Error> noKeyring;
    for (const remote::Config& host : profiles.hosts) {
        if (host.remember) {
            remembered.insert(AccountOf(host));
        }
        // An empty password stores nothing, yet the account is already in `remembered`, so an
        // entry that the keyring has for it stays.
        if (host.remember && !host.password.empty()) {
            const std::string label = fmt::format("Tovrel: {} on {}", host.user, host.host);
            const auto stored = credentials_.Store(life_, AccountOf(host), label, host.password);
            if (!stored && !stored.error().Is(ErrorKind::Unavailable)) {
                return stored;
            }
            // With no keyring at all the password is not remembered, and never goes back into the file: the server
            // is saved without it, and the rest of the settings with it.
            if (!stored) {
                noKeyring = stored.error();
            }
        }
    }
    TRY_ASSIGN(const auto accounts, credentials_.Accounts(life_));
    for (const std::string& account : accounts) {
        // Such an account belongs to a server that was removed, pushed off the list or is no
        // longer to be remembered.
        if (!remembered.contains(account)) {
            TRY(credentials_.Remove(life_, account));
        }
    }
    TRY(WriteFileAtomically(path_, EncodeProfiles(profiles), Durability::Synced, ".tovrel-"));
    // The flag is tested and set only when there is an error to tell, so the first one is reported
    // and later writes stay silent.
    if (noKeyring && !std::exchange(toldNoKeyring_, true)) {
        events_.failure(*noKeyring);
    }
    return {};
}

std::string DownloadFolder(const std::string& home) {
    return path::Join(home, "Downloads", "Tovrel");
}

}  // namespace tovrel::app
