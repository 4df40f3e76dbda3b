#pragma once

#include <mutex>
#include <string>

#include "app/Events.h"
#include "base/Context.h"
#include "base/Timeline.h"
#include "stream/File.h"

namespace tovrel::app {

/// One playback of one file. Work done for a playback runs under its context and reports through it, and so ends and
/// falls silent when the next one starts. Thread-safe.
class SeekSession {
public:
    /// In seconds, as the player last reported them.
    struct State {
        double position = 0;
        double duration = 0;
    };

    /// What a report means for the seek previews.
    enum class Change { None, Started, Moved, Jumped };

    SeekSession(const Events& events, stream::File file, std::string id)
        : events_(events), file_(std::move(file)), id_(std::move(id)), audio_(file_.entry.audio) {}

    /// The `session` of this playback's actions and events.
    const std::string& id() const { return id_; }
    const stream::File& file() const { return file_; }
    const Context& context() const { return scope_.context(); }

    /// Stamps the event with `session`. Does nothing once the session has stopped.
    void event(std::string_view type, json::Object fields) const {
        if (!context().Done()) {
            fields.Set("session", id_);
            events_.event(type, std::move(fields));
        }
    }

    /// Takes a report of the player. A video's session starts with its first usable duration, and keeps that one.
    Change update(double position, double duration);
    /// The runs of time measured from the file's own timestamps. Their length wins when it is much shorter than the
    /// player's; a file that jumps in time lasts as long as its runs, and its positions count along them.
    void Measured(Timeline timeline);
    State state() const;
    Timeline timeline() const;
    bool started() const;
    /// From now on reports are only recorded, as for an audio file.
    void MarkAudio();

    /// Returns at once.
    void stop() const { scope_.Cancel(); }

private:
    const Events& events_;
    const stream::File file_;
    const std::string id_;
    CancelScope scope_;

    mutable std::mutex mutex_;
    bool audio_;
    bool started_ = false;
    State state_;
    Timeline timeline_;
};

}  // namespace tovrel::app
