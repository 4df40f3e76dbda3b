#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileInfo.h"
#include "base/Json.h"

namespace tovrel::remote {

/// One listed file or folder.
struct Entry {
    bool operator==(const Entry&) const = default;

    std::string name;
    /// The cleaned path inside the source.
    std::string path;
    std::int64_t size = 0;
    /// Unix nanoseconds; 0 where the source gives no time.
    std::int64_t modified = 0;
    bool dir = false;
    bool video = false;
    bool audio = false;
};

Entry FromInfo(std::string_view folder, const FileInfo& info);

/// The order of every listing: folders first, then by lower-cased name, else as they were.
void Sort(std::vector<Entry>& entries);

/// Judged by the extension alone.
bool IsVideo(std::string_view name);
bool IsAudio(std::string_view name);

json::Value ToJson(const Entry& entry);
Result<void> FromJson(const json::Value& value, Entry& entry);

}  // namespace tovrel::remote
