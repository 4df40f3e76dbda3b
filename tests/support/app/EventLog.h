#pragma once

#include <mutex>
#include <optional>
#include <source_location>
#include <string_view>
#include <vector>

#include "base/Condition.h"
#include "base/Json.h"

namespace tovrel::inline support {

/// The events that an interface would have received. Thread-safe.
class EventLog {
public:
    void Add(json::Value event);

    /// Waits for an event of that type with those members that no earlier call has returned.
    json::Value Await(std::string_view type, const json::Object& members = {},
                      std::source_location where = std::source_location::current());
    /// The same, but returns nothing when no such event comes within `patience`.
    std::optional<json::Value> AwaitWithin(Duration patience, std::string_view type, const json::Object& members = {});
    /// Every event of that type so far.
    std::vector<json::Value> All(std::string_view type) const;

private:
    struct Logged {
        json::Value event;
        bool taken = false;
    };

    mutable std::mutex mutex_;
    Condition added_;
    std::vector<Logged> events_;
};

}  // namespace tovrel::inline support
