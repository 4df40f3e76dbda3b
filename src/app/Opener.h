#pragma once

#include <optional>
#include <string>

#include "app/CurrentSource.h"
#include "app/browse/Browser.h"
#include "app/playback/Playback.h"

namespace tovrel::app {

/// Turns a target into the current source, shows its folder and, for a file, plays it.
class Opener {
public:
    Opener(const Services& services, CurrentSource& source, Browser& browser, Playback& playback)
        : services_(services), source_(source), browser_(browser), playback_(playback) {}

    /// Called as the action arrives, so that of the opens that begin, the last one sent wins.
    std::uint64_t Reserve();
    /// Supersedes the open in progress, once the open's own input has been found good: one that fails at once leaves
    /// the open in progress alone.
    CurrentSource::Open Begin(std::uint64_t place);
    CurrentSource::Open Begin() { return Begin(Reserve()); }

    /// Opens a local file or folder, on the caller's task.
    Result<void> local(std::uint64_t place, const std::string& target);

    /// The one way to switch sources: ends the playback and browsing of the previous one and emits `stop`. Gives the
    /// turn for browsing the start folder; nothing, with nothing changed, when the open has been superseded.
    std::optional<Turns::Turn> Install(const CurrentSource::Open& open, const SourceOwner& source);

    bool IsNewest(const CurrentSource::Open& open) const;
    /// Whether no later open has replaced the source yet. One that fails never does.
    bool IsCurrent(const remote::FS& source) const;

private:
    void PlayLocalFile(const CurrentSource::Open& open, const std::string& file, const FileInfo& facts);

    const Services& services_;
    CurrentSource& source_;
    Browser& browser_;
    Playback& playback_;
};

}  // namespace tovrel::app
