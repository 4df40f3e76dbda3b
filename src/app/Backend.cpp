/*
 * Wires the back end together and forwards actions to it. New() settles the folders, builds the
 * App and then the Updates, and hands both the same callback, which turns an event into JSON text.
 * An action is offered to the updates first and reaches the App only when they do not take it. At
 * start it also clears temporaries that an ended run left in the home, download, screenshot and
 * data folders.
 */
#include "app/Backend.h"

#include <csignal>

#include "app/App.h"
#include "app/Updates.h"
#include "app/playback/Recorder.h"
#include "app/settings/Settings.h"
#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Path.h"
#include "platform/Folders.h"

namespace tovrel::app {

namespace {

// Prefers an `ffmpeg` beside the executable. A relative path would depend on the working
// directory, so it is passed over for the bare name, as is a file that is not there.
std::string LocateFFmpeg() {
    const std::string bundled = path::Join(path::Dir(platform::ExecutablePath()), "ffmpeg");
    return path::IsAbsolute(bundled) && Stat(bundled) ? bundled : "ffmpeg";
}

bool IsRandomPart(std::string_view text) {
    return text.size() == 10 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

/// The temporaries that the settings, the equalizer, full downloads and screenshots write beside their files.
bool IsOurTemporary(std::string_view name) {
    const auto between = [&](std::string_view prefix, std::string_view suffix) {
        // The size test comes first, so that the subtraction cannot wrap and prefix and suffix
        // cannot overlap.
        return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix) &&
               IsRandomPart(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
    };
    // `.tovrel-eq-0123456789` needs its own pattern: after `.tovrel-` alone, 13 characters remain
    // instead of 10. The autosave file `.tovrel-eq` leaves just `eq` and so is kept.
    return between(".tovrel-", "") || between(".tovrel-eq-", "") || between(".tovrel-download-", ".part") ||
           between(".tovrel-screenshot-", ".png");
}

/// Removes what a Tovrel that has ended, by a crash or a kill, left half written. A temporary that a running Tovrel
/// still writes is locked, and stays.
void RemoveAbandonedTemporaries(const std::string& home, const std::string& dataFolder) {
    for (const std::string& folder : {home, DownloadFolder(home), path::Join(home, "Pictures", "Tovrel")}) {
        // A folder that cannot be read counts as empty, and a failed removal is ignored: cleaning
        // up must not stop the start.
        for (const FileInfo& entry : ReadFolder(folder).value_or(std::vector<FileInfo>())) {
            if (entry.IsRegular() && IsOurTemporary(entry.name)) {
                std::ignore = RemoveAbandoned(path::Join(folder, entry.name));
            }
        }
    }
    Recorder::RemoveAbandoned(dataFolder);
}

}  // namespace

Result<std::unique_ptr<Backend>> Backend::New(const CommandLine& commandLine, Emit emit) {
    // A peer that hangs up is an error of that one write.
    std::signal(SIGPIPE, SIG_IGN);

    std::string home = platform::HomeFolder();
    std::string cacheFolder = platform::UserCacheFolder();
    if (!commandLine.dataDir.empty()) {
        // The folder is made before its path is resolved, and a failure of either step ends New()
        // before anything has started.
        TRY(MakeFolders(commandLine.dataDir));
        TRY_ASSIGN(home, AbsolutePath(commandLine.dataDir));
        cacheFolder = home;
    }
    const auto encodeAndEmit = [emit = std::move(emit)](const json::Value& event) { emit(json::Encode(event)); };
    TRY_ASSIGN(auto app, App::New(encodeAndEmit, cacheFolder, home, LocateFFmpeg()));
    // This waits for the App because the data folder is asked of it.
    RemoveAbandonedTemporaries(home, app->dataFolder());
    auto updates =
        std::make_unique<Updates>(encodeAndEmit, commandLine, path::Join(app->dataFolder(), "update-issued"));
    return std::unique_ptr<Backend>(new Backend(std::move(app), std::move(updates)));
}

Backend::Backend(std::unique_ptr<App> app, std::unique_ptr<Updates> updates)
    : app_(std::move(app)), updates_(std::move(updates)) {}

Backend::~Backend() {
    Close();
}

void Backend::dispatchAction(std::string_view text) {
    if (!updates_->Intercept(text)) {
        app_->Handle(text);
    }
}

// The destructor calls this again after an explicit Close(), so each step here has to bear being
// run twice.
void Backend::Close() {
    app_->Close();
    updates_->Close();
}

}  // namespace tovrel::app
