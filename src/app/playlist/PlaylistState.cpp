/*
 * Keeps the items, the active one, the login it waits for and the run of failures under one mutex.
 * Events are emitted while it is held, so that revisions go out in order; a handler that called
 * back into this class on the same thread would deadlock. Activating an item hands out a context
 * that is cancelled once the item stops being active. A session then ties one playback to it, and
 * is used up by the first advance or failure reported with it. Methods ending in Locked expect the
 * mutex to be held.
 */
#include "app/playlist/PlaylistState.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <utility>

#include <fmt/core.h>

#include "base/Path.h"

namespace tovrel::app {

namespace {

// The set only views the strings of `ids`, so the predicate must not outlive them.
auto IsAmong(const PlaylistState::Ids& ids) {
    return [set = std::unordered_set<std::string_view>(ids.begin(), ids.end())](const PlaylistItem& item) {
        return set.contains(item.id);
    };
}

auto Before(std::vector<PlaylistItem>& items, std::int64_t index) {
    return items.begin() + std::clamp<std::int64_t>(index, 0, std::ssize(items));
}

constexpr std::size_t kFailuresNamed = 5;

// For 7 failures the heading says 7, the first 5 get a line each and "…" stands for the other two.
std::string FailuresText(const std::vector<std::string>& failures) {
    if (failures.size() == 1) {
        return "Could not play " + failures.front();
    }
    std::string text = fmt::format("Could not play {} playlist items:", failures.size());
    for (std::size_t index = 0; index < failures.size() && index < kFailuresNamed; ++index) {
        text += "\n" + failures[index];
    }
    return failures.size() > kFailuresNamed ? text + "\n…" : text;
}

// Empty unless the first item is a local file, since a remote path names no folder on this
// machine.
std::string SaveDirectory(const std::vector<PlaylistItem>& items) {
    if (items.empty()) {
        return {};
    }
    const PlaylistReference& first = items.front().reference;
    return !first.source && path::IsAbsolute(first.target) ? path::Dir(first.target) : "";
}

}  // namespace

void PlaylistState::Add(std::vector<PlaylistItem> items, std::int64_t index) {
    std::lock_guard lock(mu_);
    AddLocked(items, index);
    // AddLocked has left only the items beyond the limit in `items`.
    Release(std::move(items));
}

std::string PlaylistState::Replace(std::vector<PlaylistItem> items) {
    std::lock_guard lock(mu_);
    DeactivateLocked();
    login_ = {};
    failures_.clear();
    Release(std::exchange(items_, {}));
    // The queue may still hold ids of the items just dropped, so it is emptied before AddLocked
    // queues the new ones.
    while (jobs_.TryPop()) {
    }
    AddLocked(items, 0);
    Release(std::move(items));
    return items_.empty() ? "" : items_.front().id;
}

void PlaylistState::Remove(const Ids& ids) {
    std::lock_guard lock(mu_);
    if (std::ranges::count(ids, active_) > 0) {
        DeactivateLocked();
    }
    // The partition keeps the order of the items that stay and gathers the others at the end, from
    // where they are moved out before the erase.
    const auto removed = std::ranges::stable_partition(items_, std::not_fn(IsAmong(ids)));
    Release({std::make_move_iterator(removed.begin()), std::make_move_iterator(removed.end())});
    items_.erase(removed.begin(), removed.end());
    EmitLocked();
}

void PlaylistState::Move(const Ids& ids, std::int64_t index) {
    std::lock_guard lock(mu_);
    // The items gather at the position from both sides.
    const auto position = Before(items_, index);
    // With A B C D E, ids B and E and index 3, the first call turns A B C into A C B and the
    // second turns D E into E D. The result is A C B E D: the block keeps its order, and the index
    // counts places before the move.
    std::ranges::stable_partition(items_.begin(), position, std::not_fn(IsAmong(ids)));
    std::ranges::stable_partition(position, items_.end(), IsAmong(ids));
    EmitLocked();
}

std::optional<PlaylistItem> PlaylistState::Find(const std::string& id) const {
    std::lock_guard lock(mu_);
    const std::size_t position = PositionLocked(id);
    return position < items_.size() ? std::optional(items_[position]) : std::nullopt;
}

bool PlaylistState::Contains(const std::string& id) const {
    std::lock_guard lock(mu_);
    return PositionLocked(id) < items_.size();
}

std::vector<PlaylistReference> PlaylistState::References() const {
    std::lock_guard lock(mu_);
    std::vector<PlaylistReference> references;
    std::ranges::transform(items_, std::back_inserter(references), &PlaylistItem::reference);
    return references;
}

void PlaylistState::Update(const std::string& id, const std::function<void(PlaylistItem&)>& change) {
    std::lock_guard lock(mu_);
    if (const std::size_t position = PositionLocked(id); position < items_.size()) {
        change(items_[position]);
        events_.event("playlist-item", {{"item", items_[position]}, {"revision", ++revision_}});
    }
}

std::optional<Context> PlaylistState::Activate(const std::string& id) {
    std::lock_guard lock(mu_);
    if (life_.Done() || PositionLocked(id) == items_.size()) {
        return std::nullopt;
    }
    // Activating the active item again also cancels its earlier context and starts over. The
    // collected failures are kept, because the player comes through here on its way from a failed
    // item to the next.
    DeactivateLocked();
    active_ = id;
    activation_ = CancelScope(life_);
    items_[PositionLocked(id)].failure.clear();
    EmitLocked();
    return activation_.context();
}

void PlaylistState::Detach() {
    std::lock_guard lock(mu_);
    login_ = {};
    failures_.clear();
    if (!active_.empty()) {
        DeactivateLocked();
        EmitLocked();
    }
}

std::string PlaylistState::Bind(const std::string& session) {
    std::lock_guard lock(mu_);
    session_ = session;
    return active_;
}

std::string PlaylistState::TakeNeighbour(std::int64_t direction, const std::string& session) {
    std::lock_guard lock(mu_);
    // A stale session returns before anything is changed. A matching one is cleared, so a second
    // report of the same ending gets nothing. An empty session skips the check.
    if (!session.empty()) {
        if (session != session_) {
            return {};
        }
        session_.clear();
    }
    failures_.clear();
    const auto position = static_cast<std::int64_t>(PositionLocked(active_));
    const std::int64_t count = std::ssize(items_);
    // The bounds are compared without adding first, so a huge `direction` cannot overflow. At
    // position 1 of 3, -1 and 1 are granted while -2 and 2 are not. Without an active item the
    // position equals the count.
    if (position == count || direction < -position || direction >= count - position) {
        return {};
    }
    return items_[static_cast<std::size_t>(position + direction)].id;
}

std::string PlaylistState::Fail(const std::string& id, const std::string& reason, const std::string& session) {
    std::lock_guard lock(mu_);
    const std::size_t position = PositionLocked(id);
    // A late report, for an item no longer active or from a playback that has lost its session,
    // must not move the playlist on.
    if (id != active_ || position == items_.size() || (!session.empty() && session != session_)) {
        return {};
    }
    session_.clear();
    PlaylistItem& item = items_[position];
    item.failure = reason;
    events_.event("playlist-item", {{"item", item}, {"revision", ++revision_}});
    failures_.push_back(item.name + ": " + reason);
    // The failed item stays active until the caller activates the one returned. At the end of the
    // list the empty id matches no item, so passing it to Play does nothing.
    if (position + 1 < items_.size()) {
        events_.status("Could not play " + failures_.back());
        return items_[position + 1].id;
    }
    DeactivateLocked();
    EmitLocked();
    events_.failure(Error(FailuresText(std::exchange(failures_, {}))));
    return {};
}

std::string PlaylistState::active() const {
    std::lock_guard lock(mu_);
    return active_;
}

bool PlaylistState::AwaitLogin(const std::string& id, const std::string& url) {
    std::lock_guard lock(mu_);
    if (id != active_) {
        return false;
    }
    login_ = {.item = id, .url = url};
    return true;
}

std::string PlaylistState::TakeLogin(const remote::Config& profile) {
    std::lock_guard lock(mu_);
    const std::size_t position = PositionLocked(login_.item);
    // Once the waiting item is removed, or when none waits, no id matches and the position is the
    // count. The URL must be exactly the one noted by AwaitLogin.
    if (position == items_.size() || profile.source != login_.url) {
        return {};
    }
    PlaylistItem& item = items_[position];
    item.reference.source = profile;
    item.reference.target = profile.source;
    item.target = profile.source;
    login_ = {};
    return item.id;
}

// The task does nothing but own the items, which are destroyed along with it, away from the
// caller's lock. Items without a source are simply destroyed by the caller.
void PlaylistState::Release(std::vector<PlaylistItem> items) {
    if (std::ranges::any_of(items, [](const PlaylistItem& item) { return static_cast<bool>(item.owner); })) {
        releases_.Spawn([released = std::move(items)] {});
    }
}

void PlaylistState::Close() {
    {
        std::lock_guard lock(mu_);
        Release(std::exchange(items_, {}));
    }
    // The lock is given up first, so that other calls are not held up while sources close.
    releases_.Wait();
}

/// The number of items when there is no such item.
std::size_t PlaylistState::PositionLocked(const std::string& id) const {
    return static_cast<std::size_t>(std::ranges::find(items_, id, &PlaylistItem::id) - items_.begin());
}

/// Leaves in `items` those that did not fit.
void PlaylistState::AddLocked(std::vector<PlaylistItem>& items, std::int64_t index) {
    // Only this method lets the list grow, so the subtraction cannot wrap. With 1,990 items
    // present and 25 given, 10 fit and 15 are left to the caller.
    const auto fitting = Before(items, static_cast<std::int64_t>(kPlaylistLimit - items_.size()));
    if (fitting != items.end()) {
        events_.status("Playlist limit: 2,000 items");
    }
    for (auto item = items.begin(); item != fitting; ++item) {
        // Ids are never reused, so one kept from a removed item cannot match a later item.
        item->id = std::to_string(++nextID_);
        jobs_.TryPush(item->id);
    }
    items_.insert(Before(items_, index), std::make_move_iterator(items.begin()), std::make_move_iterator(fitting));
    items.erase(items.begin(), fitting);
    EmitLocked();
}

// Leaves `login_` and `failures_` alone and emits nothing; callers see to both where needed.
void PlaylistState::DeactivateLocked() {
    activation_.Cancel();
    active_.clear();
    session_.clear();
}

void PlaylistState::EmitLocked() {
    json::Object fields{{"current", active_}, {"revision", ++revision_}, {"save_directory", SaveDirectory(items_)}};
    fields.Set("items", items_);
    events_.event("playlist", std::move(fields));
}

}  // namespace tovrel::app
