/*
 * Keeps received events in order under one mutex and lets tests wait for them. Add wakes the
 * waiters; a wait takes the oldest match and marks it, so a second wait for the same thing needs a
 * second event. Taken events stay in the log, where All still finds them.
 */
#include "support/app/EventLog.h"

#include <algorithm>

#include <fmt/core.h>

#include "support/Eventually.h"
#include "support/Must.h"

namespace tovrel::inline support {

void EventLog::Add(json::Value event) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::move(event)});
    added_.NotifyAll();
}

json::Value EventLog::Await(std::string_view type, const json::Object& members, std::source_location where) {
    if (auto event = AwaitWithin(kPatience, type, members)) {
        return std::move(*event);
    }
    std::lock_guard lock(mutex_);
    std::string seen;
    for (const Logged& logged : events_) {
        seen += fmt::format("\n  {:.200}", json::Encode(logged.event));
    }
    Abort(fmt::format("no {} event with {} among:{}", type, json::Encode(members), seen), where);
}

std::optional<json::Value> EventLog::AwaitWithin(Duration patience, std::string_view type,
                                                 const json::Object& members) {
    // The members are a subset to look for: {"n":1} matches an event that also has "m":2.
    const auto matches = [&](const Logged& logged) {
        return !logged.taken && logged.event["type"].Text() == type &&
               std::ranges::all_of(members.members(),
                                   [&](const auto& member) { return logged.event[member.key] == member.value; });
    };
    const CancelScope limit({}, patience);
    std::unique_lock lock(mutex_);
    if (!added_.Wait(limit.context(), lock, [&] { return std::ranges::any_of(events_, matches); })) {
        return std::nullopt;
    }
    // The lock has been held since the wait succeeded, so the match is still there and the search
    // cannot come up empty.
    Logged& found = *std::ranges::find_if(events_, matches);
    found.taken = true;
    // Returns a copy, since the event stays in the log.
    return found.event;
}

std::vector<json::Value> EventLog::All(std::string_view type) const {
    std::lock_guard lock(mutex_);
    std::vector<json::Value> found;
    for (const Logged& logged : events_) {
        if (logged.event["type"].Text() == type) {
            found.push_back(logged.event);
        }
    }
    return found;
}

}  // namespace tovrel::inline support
