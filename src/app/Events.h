#pragma once

#include <functional>
#include <string_view>

#include "base/Json.h"

namespace tovrel::app {

/// Takes one event. It is called from any task, perhaps under a lock, and never waits for the interface.
using EventSink = std::function<void(const json::Value& event)>;

/// The three ways to report to the interface. Thread-safe.
class Events {
public:
    explicit Events(EventSink sink) : sink_(std::move(sink)) {}

    void event(std::string_view type, json::Object fields = {}) const;
    void status(std::string_view text) const;
    /// Shows the error, unless it is a cancellation: what was superseded or shut down has not failed.
    void failure(const Error& error) const;
    /// The same for a result that may have succeeded.
    void failure(const Result<void>& result) const;

private:
    const EventSink sink_;
};

}  // namespace tovrel::app
