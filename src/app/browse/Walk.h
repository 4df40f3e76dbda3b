#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/browse/DirectoryCache.h"

namespace tovrel::app {

/// The cleaned paths of the rows that are folders directly inside `folder`. A server cannot lead a walk elsewhere.
std::vector<std::string> ChildDirectories(const std::string& folder, const Rows& rows);

struct WalkOptions {
    /// Listings from before this time (see `DirectoryCache::Ago`) are fetched again.
    std::int64_t oldest = 0;
    /// The most folders to visit; 0 for all.
    std::size_t limit = 0;
    /// Asked before each folder. It may wait, and fails only when the context has ended.
    std::function<Result<void>(const Context&)> gate;
    /// Takes each folder's listing or error, on the task that called `Walk`.
    std::function<void(const std::string& folder, const Result<Rows>& rows)> visit;
};

/// Lists the folders below `folder`, whose listing is `rows`: breadth first, each once, two at a time. Returns when
/// none is left, the context ends or the cache is closed.
void Walk(const Context& context, DirectoryCache& cache, const std::string& folder, const Rows& rows,
          const WalkOptions& options);

}  // namespace tovrel::app
