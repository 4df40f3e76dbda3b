/*
 * Reports funnel into event(), which adds the `type` key and calls the sink on the caller's own
 * thread; failure() passes over success and cancellation.
 */
#include "app/Events.h"

namespace tovrel::app {

void Events::event(std::string_view type, json::Object fields) const {
    fields.Set("type", type);
    sink_(std::move(fields));
}

void Events::status(std::string_view text) const {
    event("status", {{"text", text}});
}

void Events::failure(const Error& error) const {
    if (!error.Is(ErrorKind::Canceled)) {
        event("error", {{"text", error.text()}});
    }
}

void Events::failure(const Result<void>& result) const {
    if (!result) {
        failure(result.error());
    }
}

}  // namespace tovrel::app
