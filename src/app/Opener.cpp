#include "app/Opener.h"

#include <unistd.h>

#include <algorithm>

#include "app/browse/Rows.h"
#include "base/FileSystem.h"
#include "base/Path.h"
#include "base/Text.h"
#include "remote/Local.h"

namespace tovrel::app {

namespace {

constexpr std::string_view kReplacementCharacter = "\uFFFD";

/// The path under which a file is listed, which may differ from the one given in case or in how accents are composed.
std::string localListedPath(const std::string& file, const FileInfo& facts, const std::vector<remote::Entry>& entries) {
    if (std::ranges::find(entries, file, &remote::Entry::path) != entries.end()) {
        return file;
    }
    const std::string name = ToComposedForm(path::Base(file));
    for (const remote::Entry& entry : entries) {
        if (entry.dir || !EqualIgnoringCase(ToComposedForm(entry.name), name)) {
            continue;
        }
        if (const auto listed = Stat(entry.path); listed && listed->IsSameFile(facts)) {
            return entry.path;
        }
    }
    return file;
}

/// The local path that a path sent across the bridge stands for. Bytes that are not UTF-8 arrive as replacement
/// characters, so each name with one is matched against its folder's names, as the browser matches its rows.
std::string SentLocalPath(const std::string& sent) {
    if (!Contains(sent, kReplacementCharacter) || Lstat(sent) || !path::IsAbsolute(sent)) {
        return sent;
    }
    const std::string clean = path::Clean(sent);
    std::string resolved = "/";
    for (const std::string_view part : Split(clean, "/")) {
        std::string name(part);
        if (Contains(name, kReplacementCharacter)) {
            const auto infos = ReadFolder(resolved).value_or(std::vector<FileInfo>());
            const auto found =
                std::ranges::find_if(infos, [&](const FileInfo& info) { return NamesPath(name, info.name); });
            if (found == infos.end()) {
                return sent;
            }
            name = found->name;
        }
        resolved = path::Join(resolved, name);
    }
    return resolved;
}

bool FolderChangedSince(const std::string& folder, std::optional<std::int64_t> listed) {
    const auto facts = Stat(folder);
    return listed && facts && facts->modified >= *listed;
}

}  // namespace

std::uint64_t Opener::Reserve() {
    return source_.ReserveOpenLocked(services_.Lock());
}

CurrentSource::Open Opener::Begin(std::uint64_t place) {
    return source_.BeginOpenLocked(services_.Lock(), place);
}

Result<void> Opener::local(std::uint64_t place, const std::string& sent) {
    const std::string target = SentLocalPath(sent);
    TRY_ASSIGN(const FileInfo facts, Stat(target));
    const CurrentSource::Open open = Begin(place);
    const auto turn = Install(open, SourceOwner(std::make_shared<remote::Local>()));
    if (!turn) {
        return {};
    }
    services_.events.event("connected", {{"label", "On this Mac"}});
    const std::string folder = facts.IsDirectory() ? target : path::Dir(target);
    // A file may be opened by its name in a folder that cannot be listed, which then says nothing against it.
    if (facts.IsDirectory() || ::access(folder.c_str(), R_OK) == 0) {
        browser_.browseDirectory(folder, *turn);
    }
    if (!facts.IsDirectory()) {
        PlayLocalFile(open, path::Clean(target), facts);
    }
    return {};
}

std::optional<Turns::Turn> Opener::Install(const CurrentSource::Open& open, const SourceOwner& source) {
    const MainLock lock = services_.Lock();
    if (!source_.IsNewestLocked(lock, open) || open.context.Done()) {
        return std::nullopt;
    }
    playback_.stopLocked(lock);
    browser_.replaceSourceLocked(lock, source);
    source_.replaceSourceOwnerLocked(lock, source);
    services_.events.event("stop");
    return browser_.NextTurn();
}

bool Opener::IsNewest(const CurrentSource::Open& open) const {
    return source_.IsNewestLocked(services_.Lock(), open);
}

bool Opener::IsCurrent(const remote::FS& source) const {
    const MainLock lock = services_.Lock();
    const SourceOwner& current = source_.sourceLocked(lock);
    return current && current.fs().get() == &source;
}

void Opener::PlayLocalFile(const CurrentSource::Open& open, const std::string& file, const FileInfo& facts) {
    // The listing may come from the cache, and be older than the file. A file that a listing taken since the folder
    // last changed leaves out (a hidden one) would not be listed after a refresh either.
    const auto row = browser_.find(localListedPath(file, facts, browser_.entries()));
    const bool stale = row ? row->entry.size != facts.size || row->entry.modified != facts.modified
                           : FolderChangedSince(path::Dir(file), browser_.listedAt());
    if (IsNewest(open) && stale) {
        browser_.refresh();
    }
    if (IsNewest(open)) {
        // A folder that may be entered but not listed still gives its files to whoever names them.
        const auto unlisted =
            browser_.listedAt() ? std::nullopt : std::optional(remote::FromInfo(path::Dir(file), facts));
        playback_.play(localListedPath(file, facts, browser_.entries()), playback_.NextTurn(), unlisted);
    }
}

}  // namespace tovrel::app
