#include "app/browse/FilenameSearch.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "app/browse/Walk.h"
#include "base/Path.h"
#include "base/Queue.h"
#include "base/Text.h"

namespace tovrel::app {

namespace {

constexpr Duration kProgressInterval = 100ms;
constexpr std::size_t kQueuedBatches = 2;

}  // namespace

SearchKey FilenameSearchKey(std::string_view folder, std::string_view text, bool recursive) {
    return {.folder = path::Clean(folder), .text = ToLower(text), .recursive = recursive};
}

std::vector<remote::Entry> FilterEntries(const Rows& rows, std::string_view text) {
    const std::string wanted = ToLower(text);
    std::vector<remote::Entry> matches;
    std::ranges::copy_if(rows, std::back_inserter(matches),
                         [&](const remote::Entry& row) { return Contains(ToLower(row.name), wanted); });
    return matches;
}

Result<Matches> SearchDescendants(const Context& context, DirectoryCache& cache, const SearchKey& key, const Rows& rows,
                                  std::int64_t oldest, Matches matches,
                                  const std::function<void(const Matches&)>& progress) {
    // The walk has a task of its own, so that matches are reported while it waits for a slow folder.
    Queue<Matches> batches(kQueuedBatches);
    TaskGroup producer(context);
    producer.Spawn([&] {
        const auto visit = [&](const std::string&, const Result<Rows>& listed) {
            Matches batch = listed ? Matches{.entries = FilterEntries(*listed, key.text)} : Matches{.skipped = 1};
            if (!batch.entries.empty() || batch.skipped > 0) {
                batches.Push(context, std::move(batch));
            }
        };
        Walk(context, cache, key.folder, rows, {.oldest = oldest, .visit = visit});
        batches.Close();
    });

    for (bool walking = true; walking;) {
        const CancelScope interval(context, kProgressInterval);
        bool news = false;
        while (auto batch = batches.Pop(interval.context())) {
            std::ranges::move(batch->entries, std::back_inserter(matches.entries));
            matches.skipped += batch->skipped;
            news = true;
        }
        walking = interval.context().Done() && !context.Done();
        if (walking && news) {
            progress(matches);
        }
    }
    TRY(context.Check());
    TRY(cache.context().Check());
    return matches;
}

Reconciled ReconcileSearchResults(const Rows& shown, std::vector<remote::Entry> results) {
    if (results.size() >= shown.size() && std::equal(shown.begin(), shown.end(), results.begin())) {
        return {.rows = std::move(results)};
    }

    std::unordered_map<std::string_view, const remote::Entry*> unplaced;
    for (const remote::Entry& result : results) {
        unplaced[result.path] = &result;
    }
    Reconciled reconciled;
    const auto place = [&](const remote::Entry& row) {
        const auto node = unplaced.extract(row.path);
        if (node) {
            reconciled.rows.push_back(*node.mapped());
        }
        return node && *node.mapped() == row;
    };
    for (const remote::Entry& row : shown) {
        reconciled.changed |= !place(row);
    }
    std::ranges::for_each(results, place);
    return reconciled;
}

}  // namespace tovrel::app
