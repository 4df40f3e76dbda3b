/*
 * Builds, classifies, orders and serialises the entries of a listing. FromInfo turns file
 * information into an Entry and sets its media flags through IsVideo and IsAudio, which look the
 * extension up in fixed lists. ToJson and FromJson share the same seven keys.
 */
#include "remote/Entry.h"

#include <algorithm>
#include <span>
#include <tuple>

#include "base/JsonReader.h"
#include "base/Path.h"
#include "base/Text.h"

namespace tovrel::remote {

namespace {

// Extensions in both lists must be lower case and keep their dot, because HasExtension lower-cases
// just the name's side: "Film.MKV" is looked up as ".mkv".
constexpr std::string_view kVideoExtensions[] = {".ts",  ".mp4", ".mpg",  ".avi",  ".m4v",
                                                 ".mkv", ".mov", ".m2ts", ".mpeg", ".webm"};
constexpr std::string_view kAudioExtensions[] = {".wav", ".wma",  ".oga",  ".ogg",  ".m4a",  ".mp3", ".aac",
                                                 ".aif", ".flac", ".opus", ".wave", ".aiff", ".alac"};

bool HasExtension(std::string_view name, std::span<const std::string_view> extensions) {
    return std::ranges::find(extensions, ToLower(path::Extension(name))) != extensions.end();
}

}  // namespace

// The media flags follow the name even for a folder, so a folder called "Show.mkv" has both dir
// and video set.
Entry FromInfo(std::string_view folder, const FileInfo& info) {
    return {
        .name = info.name,
        .path = path::Join(folder, info.name),
        .size = info.size,
        .modified = info.modified,
        .dir = info.IsDirectory(),
        .video = IsVideo(info.name),
        .audio = IsAudio(info.name),
    };
}

void Sort(std::vector<Entry>& entries) {
    // Each name is lower-cased once, not at every comparison.
    std::vector<std::tuple<bool, std::string, std::size_t>> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries) {
        // False sorts before true, so the negated flag puts folders first. The size before
        // insertion is the entry's index, which breaks ties and keeps equal names in their old
        // order although the sort itself is not stable. Files "b" and "A" and folder "Z" give
        // (true, "b", 0), (true, "a", 1) and (false, "z", 2), hence Z, A, b.
        order.emplace_back(!entry.dir, ToLower(entry.name), order.size());
    }
    std::ranges::sort(order);

    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const auto& [isFile, name, index] : order) {
        // Each index occurs once in the order, so no entry is moved from twice.
        sorted.push_back(std::move(entries[index]));
    }
    entries = std::move(sorted);
}

bool IsVideo(std::string_view name) {
    return HasExtension(name, kVideoExtensions);
}

bool IsAudio(std::string_view name) {
    return HasExtension(name, kAudioExtensions);
}

json::Value ToJson(const Entry& entry) {
    return json::Object{{"name", entry.name},         {"path", entry.path}, {"size", entry.size},
                        {"modified", entry.modified}, {"dir", entry.dir},   {"video", entry.video},
                        {"audio", entry.audio}};
}

Result<void> FromJson(const json::Value& value, Entry& entry) {
    return json::Reader(value)
        .Read("name", entry.name)
        .Read("path", entry.path)
        .Read("size", entry.size)
        .Read("modified", entry.modified)
        .Read("dir", entry.dir)
        .Read("video", entry.video)
        .Read("audio", entry.audio)
        .Finish();
}

}  // namespace tovrel::remote
