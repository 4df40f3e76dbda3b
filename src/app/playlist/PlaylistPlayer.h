#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "app/Opener.h"
#include "app/playlist/PlaylistResolver.h"

namespace tovrel::app {

/// Opens playlist items: makes an item's source the current one, shows its folder and plays it. Item opens run one
/// after another; of several, the last one asked for wins, and the others end silently. The open in progress of the
/// application gives way only once the item has been reached. Thread-safe.
class PlaylistPlayer {
public:
    /// The components through which anything is opened and played.
    struct Stage {
        Settings& settings;
        CurrentSource& source;
        Opener& opener;
        Browser& browser;
        Playback& playback;
    };

    PlaylistPlayer(const Services& services, const Stage& stage, PlaylistState& state, const PlaylistResolver& resolver)
        : services_(services), stage_(stage), state_(state), resolver_(resolver) {}

    /// Returns at once. An unknown id is ignored.
    void Play(const std::string& id);
    /// Takes the profile of a `connect` action if it answers an item's `http-auth`, and plays that item.
    bool ContinueHTTPAuth(const remote::Config& profile);

    /// Waits for the opens, once they have been cancelled.
    void Wait() { opens_.Wait(); }

private:
    void Open(const std::string& id, const Context& activation, std::uint64_t place, Turns::Turn playTurn);
    void ReportFailure(const std::string& id, const Error& error);
    void RememberCredentials(const std::string& id);
    void ShowFile(const Context& context, const remote::Entry& entry, Turns::Turn browseTurn);

    const Services& services_;
    const Stage stage_;
    PlaylistState& state_;
    const PlaylistResolver& resolver_;
    /// Held for the whole of an item open. Taken before the main lock.
    std::mutex openMu_;
    TaskGroup opens_;
};

}  // namespace tovrel::app
