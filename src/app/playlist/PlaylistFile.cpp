/*
 * Reads, checks and replaces playlist files, leaving the M3U syntax to ReadPlaylistEntries and
 * WritePlaylist. Appending is a full read, a join in memory and a save of the whole file.
 */
#include "app/playlist/PlaylistFile.h"

#include "app/playlist/M3u.h"
#include "base/AtomicFile.h"
#include "base/FileSystem.h"
#include "base/Path.h"

namespace tovrel::app {

namespace {

Result<std::vector<PlaylistReference>> ReadEntries(const std::string& file) {
    TRY_ASSIGN(const std::string text, ReadFile(file, kLargestPlaylistFile + 1));
    // Relative entries count from the playlist's own folder: "a.mp3" in "/music/x.m3u" means
    // "/music/a.mp3".
    return ReadPlaylistEntries(text, path::Dir(file));
}

}  // namespace

Result<void> CheckPlaylistPath(const std::string& file) {
    if (!path::IsAbsolute(file) || !IsPlaylist(file)) {
        return Fail("Choose a local M3U or M3U8 playlist");
    }
    return {};
}

Result<std::vector<PlaylistReference>> LoadPlaylistFile(const std::string& file) {
    TRY_ASSIGN(auto entries, ReadEntries(file));
    if (entries.empty()) {
        return Fail("The playlist is empty");
    }
    return entries;
}

Result<void> SavePlaylistFile(const std::string& file, const std::vector<PlaylistReference>& entries) {
    // The text is complete before the file is touched, so entries that cannot be written leave it
    // alone.
    TRY_ASSIGN(const std::string text, WritePlaylist(entries));
    return WriteFileAtomically(file, text, Durability::Synced, ".tovrel-playlist-");
}

Result<std::string> AppendPlaylistFile(const std::string& file, const std::vector<PlaylistReference>& entries) {
    TRY(CheckPlaylistPath(file));
    // Links are resolved first so that the save replaces the file itself and not the link to it.
    TRY_ASSIGN(std::string resolved, RealPath(file));
    TRY_ASSIGN(const FileInfo info, Stat(resolved));
    if (!info.IsRegular()) {
        return Fail("Choose a regular playlist file");
    }
    // Unlike LoadPlaylistFile, this accepts a playlist without entries, so an empty one can be
    // appended to.
    TRY_ASSIGN(auto all, ReadEntries(resolved));
    all.insert(all.end(), entries.begin(), entries.end());
    TRY(SavePlaylistFile(resolved, all));
    return resolved;
}

}  // namespace tovrel::app
