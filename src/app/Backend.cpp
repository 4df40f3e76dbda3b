#include "app/Backend.h"

#include <csignal>

#include "app/App.h"
#include "app/Updates.h"
#include "base/FileSystem.h"
#include "base/Path.h"
#include "platform/Folders.h"

namespace tovrel::app {

namespace {

std::string LocateFFmpeg() {
    const std::string bundled = path::Join(path::Dir(platform::ExecutablePath()), "ffmpeg");
    return path::IsAbsolute(bundled) && Stat(bundled) ? bundled : "ffmpeg";
}

}  // namespace

Result<std::unique_ptr<Backend>> Backend::New(const CommandLine& commandLine, Emit emit) {
    // A peer that hangs up is an error of that one write.
    std::signal(SIGPIPE, SIG_IGN);

    std::string home = platform::HomeFolder();
    std::string cacheFolder = platform::UserCacheFolder();
    if (!commandLine.dataDir.empty()) {
        TRY(MakeFolders(commandLine.dataDir));
        TRY_ASSIGN(home, AbsolutePath(commandLine.dataDir));
        cacheFolder = home;
    }
    const auto encodeAndEmit = [emit = std::move(emit)](const json::Value& event) { emit(json::Encode(event)); };
    TRY_ASSIGN(auto app, App::New(encodeAndEmit, cacheFolder, home, LocateFFmpeg()));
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

void Backend::Close() {
    app_->Close();
    updates_->Close();
}

}  // namespace tovrel::app
