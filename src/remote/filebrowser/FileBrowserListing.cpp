/*
 * Turns the server's JSON description of a folder into sorted entries. `DecodeListing` parses the
 * body into an `fbResource` tree through `FromJson`, checks that it describes a folder, then
 * filters the direct items and converts them with `EntryOf`.
 */
#include "remote/filebrowser/FileBrowserListing.h"

#include "base/Calendar.h"
#include "base/JsonReader.h"
#include "base/Path.h"
#include "remote/Server.h"

namespace tovrel::remote {

namespace {

struct fbResource {
    std::string name;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    bool isDir = false;
    std::string type;
    std::vector<fbResource> items;
};

// Reading `items` comes back to this function for each child, so one bad child can fail the whole
// listing.
Result<void> FromJson(const json::Value& value, fbResource& resource) {
    std::optional<std::string> modified;
    TRY(json::Reader(value)
            .Read("name", resource.name)
            .Read("size", resource.size)
            .Read("modified", modified)
            .Read("isDir", resource.isDir)
            .Read("type", resource.type)
            .Read("items", resource.items)
            .Finish());
    // A missing time becomes 0, while one that cannot be parsed is an error.
    const auto time = modified ? ParseTimestamp(*modified) : 0;
    if (!time) {
        return Fail("expected a time");
    }
    resource.modified = *time;
    return {};
}

Entry EntryOf(const std::string& folder, const fbResource& item) {
    // A link whose target is gone is listed as a file of its own kind, and cannot be downloaded.
    const bool media = !item.isDir && item.type != "invalid_link";
    // Either the name or the server's type is enough: `talk.bin` of type `video` counts as a
    // video.
    return {
        .name = item.name,
        .path = path::Join(folder, item.name),
        .size = item.size,
        .modified = item.modified,
        .dir = item.isDir,
        .video = media && (IsVideo(item.name) || item.type == "video"),
        .audio = media && (IsAudio(item.name) || item.type == "audio"),
    };
}

}  // namespace

Result<std::vector<Entry>> DecodeListing(std::string_view body, const std::string& folder) {
    const auto listing = json::Decode<fbResource>(body);
    if (!listing) {
        return Fail("The server did not return a File Browser folder listing; check its base URL");
    }
    if (!listing->isDir) {
        return Fail("Choose a folder in File Browser");
    }
    std::vector<Entry> entries;
    for (const fbResource& item : listing->items) {
        if (IsEntryName(item.name) && item.size >= 0) {
            // Checked before adding, so a folder with exactly the limit passes. Items that were
            // left out do not count.
            if (entries.size() == kListingEntryLimit) {
                return Fail(TooManyEntries("File Browser"));
            }
            entries.push_back(EntryOf(folder, item));
        }
    }
    Sort(entries);
    return entries;
}

}  // namespace tovrel::remote
