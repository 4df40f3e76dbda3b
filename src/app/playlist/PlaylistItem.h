#pragma once

#include <string>

#include "app/SourceOwner.h"
#include "app/playlist/PlaylistReference.h"
#include "remote/Entry.h"

namespace tovrel::app {

/// One row of the playlist.
struct PlaylistItem {
    /// An item without an id. Credentials in a URL move into the reference's profile.
    static PlaylistItem From(PlaylistReference reference);
    /// The same for a row of the browser, which plays from the browser's source without connecting again.
    static PlaylistItem From(const SourceOwner& owner, const remote::Entry& row);

    /// Never reused.
    std::string id;
    std::string name;
    /// Where the item lives, as shown.
    std::string target;
    /// These three, and the reference's title, are filled in by inspection.
    std::string detail;
    std::string thumbnail;
    bool audio = false;
    /// Why the item last failed to play; empty once it is played again.
    std::string failure;

    PlaylistReference reference;
    /// Both are set only for an item that came from the browser.
    SourceOwner owner;
    remote::Entry entry;
};

json::Value ToJson(const PlaylistItem& item);

}  // namespace tovrel::app
