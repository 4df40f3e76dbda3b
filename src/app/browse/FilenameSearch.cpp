/*
 * Finds entries by a part of their names and merges them into the rows on show. SearchDescendants
 * lets a producer task walk the folder tree and filter each listing, while the caller's own task
 * collects the batches and reports progress. ReconcileSearchResults then orders a finished result
 * against what was shown.
 */
#include "app/browse/FilenameSearch.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "app/browse/Walk.h"
#include "base/Path.h"
#include "base/Queue.h"
#include "base/Text.h"
#include "remote/Server.h"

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
    // Declared after the queue so that it is destroyed first: its task refers to the queue and to
    // the arguments.
    TaskGroup producer(context);
    producer.Spawn([&] {
        const Context& walking = producer.context();
        const auto visit = [&](const std::string&, const Result<Rows>& listed) {
            Matches batch = listed ? Matches{.entries = FilterEntries(*listed, key.text)} : Matches{.skipped = 1};
            if (!batch.entries.empty() || batch.skipped > 0) {
                batches.Push(walking, std::move(batch));
            }
        };
        Walk(walking, cache, key.folder, rows, {.oldest = oldest, .visit = visit});
        batches.Close();
    });

    for (bool walking = true; walking;) {
        const CancelScope interval(context, kProgressInterval);
        bool news = false;
        bool full = false;
        while (auto batch = batches.Pop(interval.context())) {
            std::ranges::move(batch->entries, std::back_inserter(matches.entries));
            matches.skipped += batch->skipped;
            news = true;
            // A tree without end, or one name found everywhere, must not grow the results past what a listing may
            // hold. The rest of the tree counts as a folder that could not be searched.
            if ((full = matches.entries.size() > remote::kListingEntryLimit)) {
                matches.entries.resize(remote::kListingEntryLimit);
                ++matches.skipped;
                break;
            }
        }
        if (full) {
            break;
        }
        // Pop gives nothing either when the interval ends or when the queue is closed and drained.
        // If the walk closes it after 40 of the 100 ms, the interval is not done and the loop
        // ends; the last matches then go out with the return value instead of through progress.
        walking = interval.context().Done() && !context.Done();
        if (walking && news) {
            progress(matches);
        }
    }
    // A walk cut short closes the queue too, so without these checks a partial result would pass
    // for a whole one.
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
        // Keys and pointers reach into the results, which must stay unchanged until the end. Of
        // entries with the same path the last one counts.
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
        // No short circuit here: place has to run for every shown row, even after a change is
        // known.
        reconciled.changed |= !place(row);
    }
    // Only paths not yet placed are still found. Shown A, B with results C, B give B, C, and
    // changed is set because A is gone.
    std::ranges::for_each(results, place);
    return reconciled;
}

}  // namespace tovrel::app
