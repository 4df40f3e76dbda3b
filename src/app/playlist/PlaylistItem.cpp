/*
 * Builds playlist items from a reference or a browser row and turns them into JSON. The browser's
 * variant goes through the other From, then sets the name and adds the owner and entry.
 */
#include "app/playlist/PlaylistItem.h"

#include "remote/HTTPConfig.h"

namespace tovrel::app {

namespace {

// A URL that cannot be normalized stays as it is, and one without a user gets no profile.
void NormalizeUrl(PlaylistReference& reference) {
    if (const auto profile = remote::NormalizeHTTPConfig({.source = reference.target})) {
        reference.target = profile->source;
        if (!profile->user.empty()) {
            reference.source = *profile;
        }
    }
}

}  // namespace

PlaylistItem PlaylistItem::From(PlaylistReference reference) {
    // With a source already set, the target belongs to that source and is left alone.
    if (!reference.source && remote::IsHTTP(reference.target)) {
        NormalizeUrl(reference);
    }
    PlaylistItem item;
    item.name = PlaylistItemName(reference.target);
    // Must run before the reference is moved into the item below.
    item.target = DisplayPlaylistSource(reference);
    item.audio = remote::IsAudio(item.name);
    item.reference = std::move(reference);
    return item;
}

PlaylistItem PlaylistItem::From(const SourceOwner& owner, const remote::Entry& row) {
    PlaylistItem item = From({.target = row.path, .source = owner.profile()});
    item.name = row.name;
    item.owner = owner;
    item.entry = row;
    return item;
}

json::Value ToJson(const PlaylistItem& item) {
    json::Object object{{"id", item.id},         {"name", item.name},     {"title", item.reference.title},
                        {"target", item.target}, {"detail", item.detail}, {"audio", item.audio}};
    // An empty thumbnail or failure is left out of the object.
    if (!item.thumbnail.empty()) {
        object.Set("thumbnail", item.thumbnail);
    }
    if (!item.failure.empty()) {
        object.Set("failure", item.failure);
    }
    return object;
}

}  // namespace tovrel::app
