#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Events.h"
#include "app/playlist/PlaylistItem.h"
#include "base/Queue.h"
#include "base/TaskGroup.h"

namespace tovrel::app {

/// The playlist's items and which of them is active. Every change is emitted with a higher `revision`. Thread-safe, and
/// no call but `Close` waits; its lock may be taken under the main lock.
class PlaylistState {
public:
    using Ids = std::vector<std::string>;

    PlaylistState(const Context& life, const Events& events) : life_(life), events_(events) {}

    /// Inserts before `index`, which is clamped. Items beyond the limit are dropped.
    void Add(std::vector<PlaylistItem> items, std::int64_t index);
    /// Returns the id of the first new item; empty when there is none.
    std::string Replace(std::vector<PlaylistItem> items);
    void Remove(const Ids& ids);
    /// Moves the items, as one block, before the item that is now at `index`.
    void Move(const Ids& ids, std::int64_t index);

    std::optional<PlaylistItem> Find(const std::string& id) const;
    bool Contains(const std::string& id) const;
    std::vector<PlaylistReference> References() const;
    /// Changes an item that still exists, and emits `playlist-item`.
    void Update(const std::string& id, const std::function<void(PlaylistItem&)>& change);

    /// Makes the item the active one. The context ends when it no longer is; empty when there is no such item.
    std::optional<Context> Activate(const std::string& id);
    /// The user has opened something else.
    void Detach();
    /// Ties a playback to the active item, and returns that item's id.
    std::string Bind(const std::string& session);
    /// The id that many places from the active item; empty when there is none. With a session this is the advance at
    /// the end of a file, which is granted once, and only to the playback tied to the active item.
    std::string TakeNeighbour(std::int64_t direction, const std::string& session);
    /// Marks the item, if it is still the active one, as failed, and returns the id of the item after it: the playlist
    /// moves on as at the end of a file. Each failure is told as a status; when the failures reach the end of the
    /// playlist, it stops with one error that names all of them since the last item that played. With a session, only
    /// the playback tied to the active item may fail it, once.
    std::string Fail(const std::string& id, const std::string& reason, const std::string& session = {});
    /// The active item, or empty.
    std::string active() const;

    /// Notes that the item, if it is still the active one, waits for the login of that URL.
    bool AwaitLogin(const std::string& id, const std::string& url);
    /// Gives the profile to the item that waits for it, and returns that item's id; empty when none does.
    std::string TakeLogin(const remote::Config& profile);

    /// The ids of new items, for inspection.
    Queue<std::string>& jobs() { return jobs_; }
    /// Lets go of items on a task, since one may hold the last reference to a source.
    void Release(std::vector<PlaylistItem> items);
    /// Lets go of every source, and waits for that.
    void Close();

private:
    struct Login {
        std::string item;
        std::string url;
    };

    std::size_t PositionLocked(const std::string& id) const;
    void AddLocked(std::vector<PlaylistItem>& items, std::int64_t index);
    void DeactivateLocked();
    void EmitLocked();

    const Context life_;
    const Events& events_;
    Queue<std::string> jobs_{kPlaylistLimit};

    mutable std::mutex mu_;
    std::vector<PlaylistItem> items_;
    std::uint64_t nextID_ = 0;
    std::uint64_t revision_ = 0;
    std::string active_;
    CancelScope activation_;
    /// The playback that may still advance the playlist by ending.
    std::string session_;
    Login login_;
    /// What failed since an item last played to its end, as "name: reason".
    std::vector<std::string> failures_;

    TaskGroup releases_;
};

}  // namespace tovrel::app
