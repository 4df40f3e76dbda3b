/*
 * Stores one folder listing per JSON file and reads it back for DirectoryCache. The reader treats
 * a file it cannot use as no listing, and the writer applies the same size limit, so that it does
 * not keep what the reader would refuse.
 */
#include "app/browse/ListingFile.h"

#include <algorithm>

#include <fmt/core.h>

#include "base/AtomicFile.h"
#include "base/FileSystem.h"
#include "base/JsonReader.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Sha256.h"
#include "base/Text.h"

namespace tovrel::app {

namespace {

constexpr std::int64_t kLargestFile = 8 * kMiB;

bool SurvivesJson(const remote::Entry& entry) {
    return IsValidUtf8(entry.path) && IsValidUtf8(entry.name);
}

}  // namespace

// The source's ID is hashed with the folder, so equal paths on two sources get two files.
std::string DirectoryFilename(const std::string& root, const remote::FS& source, const std::string& folder) {
    return path::Join(root, fmt::format("{}{}.json", kListingFilePrefix, Sha256HexOfFields({source.ID(), folder})));
}

std::optional<Listing> ReadListingFile(const std::string& file) {
    const auto info = Stat(file);
    if (!info || info->size > kLargestFile) {
        return std::nullopt;
    }
    auto entries = json::Decode<std::vector<remote::Entry>>(ReadFile(file, kLargestFile).value_or(""));
    if (!entries) {
        return std::nullopt;
    }
    // The JSON holds no time of its own, so the file's modification time decides how old the
    // listing is.
    return Listing{.rows = Rows(std::move(*entries)), .updated = info->modified};
}

Result<void> WriteListingFile(const Context& context, const std::string& file, const Rows& rows) {
    if (!std::ranges::all_of(rows, SurvivesJson)) {
        return Fail("a listed name is not valid UTF-8");
    }
    const std::string text = json::Encode(rows.entries());
    if (std::ssize(text) > kLargestFile) {
        return Fail("the listing is too large to keep");
    }
    TRY_ASSIGN(auto temporary, AtomicFile::Create(file, ".listing-"));
    TRY(temporary.Write(text));
    // The old file stays in place until Commit, so a fetch cancelled by now leaves it unchanged.
    TRY(context.Check());
    return temporary.Commit(Durability::Cache);
}

}  // namespace tovrel::app
