#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/browse/DirectoryCache.h"

namespace tovrel::app {

/// What is searched for, in a form in which equal searches compare equal.
struct SearchKey {
    auto operator<=>(const SearchKey&) const = default;

    /// Cleaned.
    std::string folder;
    /// In lower case.
    std::string text;
    bool recursive = false;
};

SearchKey FilenameSearchKey(std::string_view folder, std::string_view text, bool recursive);

/// The rows whose names contain the text, whatever the case.
std::vector<remote::Entry> FilterEntries(const Rows& rows, std::string_view text);

struct Matches {
    std::vector<remote::Entry> entries;
    /// The folders that could not be listed.
    int skipped = 0;
};

/// Adds to `matches` those of every folder below the key's, whose listing is `rows`. `progress` gets the matches so
/// far, at most ten times a second and only when there is news. Fails when the context ends or the cache is closed.
Result<Matches> SearchDescendants(const Context& context, DirectoryCache& cache, const SearchKey& key, const Rows& rows,
                                  std::int64_t oldest, Matches matches,
                                  const std::function<void(const Matches&)>& progress);

struct Reconciled {
    std::vector<remote::Entry> rows;
    /// A shown row is gone or has other values.
    bool changed = false;
};

/// Orders the results so that the rows already shown keep their places, and new ones follow.
Reconciled ReconcileSearchResults(const Rows& shown, std::vector<remote::Entry> results);

}  // namespace tovrel::app
