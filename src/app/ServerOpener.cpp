/*
 * Opens remote sources: a server whose folders are browsed, or a single HTTP video that is played
 * at once. Both paths check the profile where needed, begin the open, connect without the main
 * lock, install the source, save the profile and then show the folder. Since a newer open can
 * arrive during each slow step, the code asks the Opener again afterwards and drops out silently
 * when it has been superseded. Failures that the user can answer, an unknown host or a missing
 * login, become events of their own.
 */
#include "app/ServerOpener.h"

#include "base/Path.h"
#include "base/Text.h"
#include "remote/Connect.h"
#include "remote/HTTPConfig.h"
#include "remote/HTTPFile.h"
#include "remote/filebrowser/FileBrowser.h"

namespace tovrel::app {

namespace {

// Bounds one connection attempt. The limit hangs below the open's context, so the attempt ends at
// whichever comes first, the timeout or a newer open.
constexpr Duration kOpenLimit = 25s;

// The kind of source decides, not the protocol's name: File Browser reports whether it is
// read-only, an HTTP video always is, and other sources count as writable. Protocol `sftp` with
// host `nas` gives the label `SFTP · nas`.
json::Object ConnectedFields(const remote::FS& source, const remote::Config& profile) {
    if (const auto* fileBrowser = dynamic_cast<const remote::FileBrowser*>(&source)) {
        return {{"label", "File Browser · " + profile.label}, {"readonly", fileBrowser->ReadOnly()}};
    }
    const bool readOnly = dynamic_cast<const remote::HTTPFile*>(&source) != nullptr;
    return {{"label", ToUpper(profile.protocol) + " · " + profile.host}, {"readonly", readOnly}};
}

}  // namespace

void ServerOpener::connect(std::uint64_t place, remote::Config profile) {
    // A password that was typed wins; the remembered one is looked up only for a profile that asks
    // to be remembered.
    if (profile.password.empty() && profile.remember) {
        profile.password = settings_.rememberedPassword(profile);
    }
    if (profile.protocol == "http" || profile.protocol == "https") {
        // The place is passed on, not an open, because openHTTP() has still to check the profile,
        // and a bad one must not cancel the open in progress.
        openHTTP(place, profile);
    } else if (profile.protocol != "filebrowser") {
        OpenServer(opener_.Begin(place), profile);
    } else if (const auto normalized = remote::NormalizeFileBrowserConfig(profile)) {
        OpenServer(opener_.Begin(place), *normalized);
    } else {
        services_.events.failure(normalized.error());
    }
}

void ServerOpener::OpenServer(const CurrentSource::Open& open, const remote::Config& profile) {
    // Begin() may have returned a stale open, which must not announce a connection.
    if (!opener_.IsNewest(open)) {
        return;
    }
    services_.events.status("Connecting to " + profile.host + "…");
    const auto source = remote::Connect(CancelScope(open.context, kOpenLimit).context(),
                                        path::Join(services_.home, ".tovrel_known_hosts"), profile);
    if (!source) {
        // Being superseded cancels the attempt, and its error would otherwise appear over the
        // newer open.
        if (opener_.IsNewest(open)) {
            ReportServerFailure(source.error(), profile);
        }
        return;
    }
    const auto turn = opener_.Install(open, SourceOwner(*source, profile));
    if (!turn) {
        return;
    }
    // The source is already installed, so a failed save is reported but does not undo the
    // connection.
    if (const auto saved = settings_.save(profile); !saved) {
        services_.events.failure(saved.error().Wrap("Connected, but could not save the profile: "));
    }
    // The keyring may have kept the save waiting for the user.
    if (opener_.IsCurrent(**source)) {
        services_.events.event("connected", ConnectedFields(**source, profile));
        browser_.browseDirectory(profile.path.empty() ? "/" : profile.path, *turn);
    }
}

void ServerOpener::openHTTP(std::uint64_t place, const remote::Config& given) {
    const auto profile = remote::NormalizeHTTPConfig(given);
    if (!profile) {
        return services_.events.failure(profile.error());
    }
    const CurrentSource::Open open = opener_.Begin(place);
    if (!opener_.IsNewest(open)) {
        return;
    }
    services_.events.status("Opening HTTP video · " + profile->host);
    const auto opened = remote::OpenHTTP(CancelScope(open.context, kOpenLimit).context(), *profile);
    if (!opened) {
        if (opener_.IsNewest(open)) {
            ReportHTTPFailure(opened.error(), *profile);
        }
        return;
    }
    // `opened` shares ownership of the file, which keeps this reference valid even when a later
    // open replaces the source during the save.
    const remote::HTTPFile& file = **opened;
    const auto turn = opener_.Install(open, SourceOwner(*opened, file.config()));
    if (!turn) {
        return;
    }
    // Playback is about to start, and the listing's thumbnail must not get in its way.
    services_.load.playing = true;
    // With `playing` set, an empty buffer makes ShortOfBuffer() true at once (0 < 10'000), before
    // the player has sent any state.
    services_.load.bufferBits = 0;
    services_.events.failure(settings_.save(file.config()));
    if (opener_.IsCurrent(file)) {
        services_.events.event("connected", ConnectedFields(file, file.config()));
        browser_.browseDirectory("/", *turn);
    }
    // Asked once more, since another open may have taken over while the folder was being listed.
    if (opener_.IsCurrent(file)) {
        playback_.play(file.entry().path, playback_.NextTurn());
    }
}

void ServerOpener::ReportServerFailure(const Error& error, const remote::Config& profile) const {
    // An unknown host is a question, not a failure: the event carries the fingerprint together
    // with the profile, so that the same connection can be tried again, and no error or failed
    // status follows.
    if (const auto* unknown = error.As<remote::TrustError>()) {
        services_.events.event("trust",
                               {{"host", unknown->host}, {"fingerprint", unknown->fingerprint}, {"config", profile}});
        return;
    }
    services_.events.failure(error);
    services_.events.status("Connection failed");
}

void ServerOpener::ReportHTTPFailure(const Error& error, const remote::Config& profile) const {
    if (const auto* login = error.As<remote::HTTPAuthError>()) {
        // The credentials that were meant for one origin are not offered for another.
        const auto asking = login->source.empty() ? profile : remote::NormalizeHTTPConfig({.source = login->source});
        // When the other origin does not normalize, an empty config is sent, and the login is
        // still asked for.
        services_.events.event("http-auth", {{"config", asking.value_or(remote::Config())}, {"text", error.text()}});
    } else {
        services_.events.failure(error);
    }
    // Unlike the trust question above, a request for a login is also followed by this status.
    services_.events.status("Could not open HTTP video");
}

}  // namespace tovrel::app
