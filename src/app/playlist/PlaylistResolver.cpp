/*
 * Resolving goes one of three ways: an item that still holds its source is answered at once, a
 * local path is checked on disk, and anything else is opened through the connector with saved
 * credentials filled in. The name, and for web files the profile, are then written back to the
 * item. The connection is not, so a later call for the same item connects again.
 */
#include "app/playlist/PlaylistResolver.h"

#include <algorithm>

#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "remote/HTTPConfig.h"
#include "remote/HTTPFile.h"
#include "remote/Local.h"

namespace tovrel::app {

namespace {

using Resolved = PlaylistResolver::Resolved;

Result<Resolved> ResolveLocal(const std::string& file) {
    TRY_ASSIGN(const FileInfo info, Stat(file));
    if (!info.IsRegular()) {
        return Fail("Playlist items must be media files");
    }
    remote::Entry entry = remote::FromInfo(path::Dir(file), info);
    if (!entry.video && !entry.audio) {
        return Fail("Unsupported playlist media file");
    }
    // A file that cannot be read would reach the player as an empty one.
    TRY(OpenFile::Open(file));
    return Resolved{SourceOwner(std::make_shared<remote::Local>()), std::move(entry)};
}

// The path must equal the one listed for it in its parent folder. A folder with that path counts
// as gone.
Result<remote::Entry> FindFile(const Context& context, remote::FS& source, const std::string& file) {
    TRY_ASSIGN(const auto entries, source.List(context, path::Dir(file)));
    const auto found = std::ranges::find(entries, file, &remote::Entry::path);
    if (found == entries.end() || found->dir) {
        return Fail("Playlist file is no longer available");
    }
    return *found;
}

/// A profile that names no user may stand for any account of its URL.
bool IsSavedAs(const remote::Config& profile, const remote::Config& saved) {
    // An empty source never matches by URL, or profiles that have none would all look alike here.
    const bool sameUrl =
        !profile.source.empty() && profile.source == saved.source && profile.protocol == saved.protocol;
    return profileKey(profile) == profileKey(saved) || (profile.user.empty() && sameUrl);
}

}  // namespace

Result<Resolved> PlaylistResolver::Resolve(const Context& context, const std::string& id) const {
    const auto item = state_.Find(id);
    if (!item) {
        return Fail(Error::Canceled());
    }
    if (item->owner) {
        return Resolved{item->owner, item->entry};
    }

    const PlaylistReference& reference = item->reference;
    const bool local = !reference.source && !remote::IsHTTP(reference.target);
    TRY_ASSIGN(Resolved resolved, local ? ResolveLocal(reference.target) : ResolveRemote(context, reference));
    // The item may have been removed while connecting; Update then does nothing, and the caller
    // still gets the result. A web item takes on the profile it was reached with, so that later
    // calls start from that instead of the bare URL.
    state_.Update(id, [&](PlaylistItem& current) {
        current.name = resolved.entry.name;
        if (const auto& profile = resolved.owner.profile(); profile && IsHttpProfile(*profile)) {
            current.reference.source = profile;
            current.reference.target = resolved.entry.path;
            current.target = profile->source;
        }
    });
    return resolved;
}

Result<Resolved> PlaylistResolver::ResolveRemote(const Context& context, const PlaylistReference& reference) const {
    remote::Config profile = reference.source.value_or(remote::Config{.source = reference.target});
    if (!reference.source) {
        // This comes before the search for saved credentials, which compares sources as exact
        // strings.
        TRY_ASSIGN(profile, remote::NormalizeHTTPConfig(profile));
    }
    profile = WithSavedCredentials(std::move(profile));
    TRY_ASSIGN(const auto source, connect_(context, profile));

    // A web file brings its own entry and profile; in any other source the file has to be looked
    // up in a listing.
    if (const auto* file = dynamic_cast<const remote::HTTPFile*>(source.get())) {
        return Resolved{SourceOwner(source, file->config()), file->entry()};
    }
    SourceOwner owner(source, profile);
    TRY_ASSIGN(remote::Entry entry, FindFile(context, *source, reference.target));
    return Resolved{std::move(owner), std::move(entry)};
}

// A password already in the profile wins. Otherwise the first saved host that matches lends its
// user as well, since the match may rest on the URL alone.
remote::Config PlaylistResolver::WithSavedCredentials(remote::Config profile) const {
    if (!profile.password.empty()) {
        return profile;
    }
    const std::vector<remote::Config> hosts = settings_.savedHosts();
    const auto saved = std::ranges::find_if(hosts, std::bind_front(IsSavedAs, profile));
    if (saved != hosts.end()) {
        profile.user = saved->user;
        profile.password = saved->password;
        profile.remember = saved->remember;
    }
    return profile;
}

}  // namespace tovrel::app
