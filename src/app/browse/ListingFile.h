#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/browse/Rows.h"
#include "remote/FS.h"

namespace tovrel::app {

constexpr std::string_view kListingFilePrefix = "directory-";

/// A folder's rows, and when the source gave them.
struct Listing {
    Rows rows;
    /// Unix nanoseconds, because a listing outlives the process.
    std::int64_t updated = 0;
};

/// Where the data folder `root` keeps the listing of a folder, spelled exactly as it was asked for.
std::string DirectoryFilename(const std::string& root, const remote::FS& source, const std::string& folder);

/// Empty when the file is missing, too large or damaged.
std::optional<Listing> ReadListingFile(const std::string& file);
/// Fails, and leaves the file as it was, for rows that could not be read back as they are.
Result<void> WriteListingFile(const Context& context, const std::string& file, const Rows& rows);

}  // namespace tovrel::app
