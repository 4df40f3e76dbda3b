#include "app/playlist/PlaylistPlayer.h"

#include <fmt/core.h>
#include <unistd.h>

#include "base/Path.h"
#include "remote/HTTPConfig.h"
#include "remote/HTTPFile.h"
#include "remote/Local.h"
#include "remote/filebrowser/FileBrowser.h"

namespace tovrel::app {

namespace {

constexpr Duration kOpenTimeout = 30s;

json::Object ConnectedFields(const SourceOwner& owner) {
    if (!owner.profile()) {
        return {{"label", "On this Mac"}, {"readonly", false}};
    }
    const remote::Config& profile = *owner.profile();
    if (const auto* fileBrowser = dynamic_cast<const remote::FileBrowser*>(owner.fs().get())) {
        return {{"label", "File Browser · " + profile.label}, {"readonly", fileBrowser->ReadOnly()}};
    }
    return {{"label", "Playlist"}, {"readonly", IsHttpProfile(profile) || profile.protocol == "torrent"}};
}

/// What the login dialog starts from. Credentials never follow a redirect to another origin.
Result<remote::Config> LoginProfile(const PlaylistReference& reference, const remote::HTTPAuthError& refusal) {
    if (!refusal.source.empty()) {
        return remote::NormalizeHTTPConfig({.source = refusal.source});
    }
    return remote::NormalizeHTTPConfig(reference.source.value_or(remote::Config{.source = reference.target}));
}

}  // namespace

void PlaylistPlayer::Play(const std::string& id) {
    const MainLock lock = services_.Lock();
    const std::optional<Context> activation = state_.Activate(id);
    if (!activation) {
        return;
    }
    // Whatever the user opens next detaches the playlist first, so the activation covers that as well. The place in
    // the order of opens is taken now, so that what is sent after the click wins over the item.
    opens_.Spawn([this, id, activation = *activation, place = stage_.source.ReserveOpenLocked(lock),
                  turn = stage_.playback.NextTurn()] { Open(id, activation, place, turn); });
}

bool PlaylistPlayer::ContinueHTTPAuth(const remote::Config& profile) {
    const auto login = remote::NormalizeHTTPConfig(profile);
    const std::string id = IsHttpProfile(profile) && login ? state_.TakeLogin(*login) : "";
    if (id.empty()) {
        return false;
    }
    Play(id);
    return true;
}

void PlaylistPlayer::Open(const std::string& id, const Context& activation, std::uint64_t place, Turns::Turn playTurn) {
    // A newer item open has cancelled this one's activation before it waits here.
    const std::lock_guard opening(openMu_);
    if (activation.Done()) {
        return;
    }
    const CancelScope limit(activation, kOpenTimeout);
    const auto resolved = resolver_.Resolve(limit.context(), id);
    if (activation.Done()) {
        return;
    }
    if (limit.context().Done()) {
        ReportFailure(id, Error(fmt::format("no answer within {} s", kOpenTimeout / 1s)));
        return;
    }
    if (!resolved) {
        ReportFailure(id, resolved.error());
        return;
    }

    const auto& [owner, entry] = *resolved;
    RememberCredentials(id);
    const CurrentSource::Open open{stage_.opener.Begin(place).connection, activation};
    const auto browseTurn = stage_.opener.Install(open, owner);
    if (!browseTurn) {
        return;
    }
    services_.events.event("connected", ConnectedFields(owner));
    // A file may be opened by its name in a local folder that cannot be listed, which then says nothing against it.
    if (!remote::IsLocal(*owner.fs()) || ::access(path::Dir(entry.path).c_str(), R_OK) == 0) {
        ShowFile(open.context, entry, *browseTurn);
    }
    if (!open.context.Done()) {
        // A folder that may be entered but not listed still gives its files to whoever names them.
        const auto unlisted = stage_.browser.listedAt() ? std::nullopt : std::optional(entry);
        stage_.playback.play(entry.path, playTurn, unlisted);
    }
}

void PlaylistPlayer::ReportFailure(const std::string& id, const Error& error) {
    const auto* refusal = error.As<remote::HTTPAuthError>();
    const auto item = state_.Find(id);
    if (refusal && item) {
        if (const auto login = LoginProfile(item->reference, *refusal)) {
            if (state_.AwaitLogin(id, login->source)) {
                services_.events.event("http-auth", {{"config", *login}, {"text", error.text()}});
            }
            return;
        }
    }
    if (item && !error.Is(ErrorKind::Canceled)) {
        Play(state_.Fail(id, error.text()));
    }
}

void PlaylistPlayer::RememberCredentials(const std::string& id) {
    const auto profile = state_.Find(id).value_or(PlaylistItem()).reference.source;
    if (profile && profile->remember && !stage_.settings.save(*profile)) {
        services_.events.status("Playing, but could not save credentials");
    }
}

void PlaylistPlayer::ShowFile(const Context& context, const remote::Entry& entry, Turns::Turn browseTurn) {
    stage_.browser.browseDirectory(path::Dir(entry.path), browseTurn);
    // The listing may come from the cache, and be older than the file.
    const auto row = stage_.browser.find(entry.path);
    if (!context.Done() && (!row || row->entry != entry)) {
        stage_.browser.refresh();
    }
}

}  // namespace tovrel::app
