#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CurrentSource.h"
#include "app/playback/Playback.h"
#include "base/OpenFile.h"
#include "base/Semaphore.h"
#include "base/Timeline.h"

namespace tovrel::app {

/// Clips of the playing video. A recording is two marks; only at its stop is the clip encoded, from the file itself,
/// one export at a time, while other files play. Every step is told in `recording` events keyed by the recording's id.
/// The actions never wait; `Close` waits for running exports.
class Recorder {
public:
    Recorder(const Services& services, const CurrentSource& source, const Playback& playback)
        : services_(services), source_(source), playback_(playback) {}

    /// The `record-start`, `record-stop` and `record-cancel` actions.
    void startRecording(const Request& request);
    void stopRecording(const Request& request);
    void cancelRecording(std::uint64_t query);

    /// Cancels every recording and waits for the exports to end. Later actions are refused.
    void Close();

    /// The arguments of one encoding, after `ffmpeg`'s path.
    struct Encoding {
        std::string format;
        std::string input;
        std::string output;
        /// The name of the source file, whose extension decides how the start is sought.
        std::string sourceName;
        double start = 0;
        double length = 0;
        int audio = -2;
        /// Filters, each followed by a comma, that a GIF's pictures pass through first.
        std::string displayRange;
    };
    static std::vector<std::string> encodingArguments(const Encoding& encoding);

    /// Removes the temporary clips that a Tovrel which is no longer running left beside films, as noted in the data
    /// folder `cache`.
    static void RemoveAbandoned(const std::string& cache);

private:
    struct Recording {
        std::uint64_t id;
        std::string session;
        std::string format;
        double start;
        double duration;
        int audio;
        stream::File file;
        /// Of the playback: `start` counts along it.
        Timeline timeline;
        SourceOwner source;
        CancelScope scope;
        bool saving = false;
    };

    /// What a `recording` event tells the interface.
    struct Notice {
        std::uint64_t id;
        std::string state;
        std::string text;
        std::string path;
    };

    std::optional<std::string> RefuseStartLocked(const MainLock& lock, const Request& request) const;
    void closeRecordingsLocked(const MainLock& lock);
    void runExport(const std::shared_ptr<Recording>& recording, double length);
    Result<std::string> exportRecording(const Recording& recording, double length);
    Result<void> encodeRecording(const Recording& recording, const stream::Capture& input, const OpenFile& output,
                                 double length);
    /// Notes the temporary clip in the data folder for as long as the returned file stays open.
    Result<OpenFile> NoteUnderWay(const std::string& temporary) const;
    void tell(const Notice& notice) const;

    const Services& services_;
    const CurrentSource& source_;
    const Playback& playback_;

    // Guarded by the main lock.
    std::map<std::uint64_t, std::shared_ptr<Recording>> recordings_;
    bool recordClosed_ = false;

    /// One export encodes at a time.
    Semaphore recordSlots_{1};
    TaskGroup exports_;
};

}  // namespace tovrel::app
