/*
 * Visits a folder tree breadth first, with one coordinating loop and two listing workers. Walk
 * moves folders from the frontier to the job queue, the workers list them through the cache, and
 * each result brings new children to the frontier. The frontier and the visit callback are used on
 * the calling task alone, so they need no lock.
 */
#include "app/browse/Walk.h"

#include <deque>
#include <unordered_set>

#include "base/Path.h"
#include "base/Queue.h"

namespace tovrel::app {

namespace {

constexpr int kWorkers = 2;

struct Visited {
    std::string folder;
    Result<Rows> rows;
};

/// The folders that a walk has yet to visit, in the order found.
class Frontier {
public:
    explicit Frontier(std::size_t limit) : limit_(limit) {}

    void AddChildren(const std::string& folder, const Rows& rows) {
        for (std::string& child : ChildDirectories(folder, rows)) {
            // The limit counts folders accepted, not folders listed. With a limit of 3 and five
            // children, the first three are queued and the other two dropped. The set also keeps a
            // folder that turns up twice from being listed again.
            if ((limit_ == 0 || seen_.size() < limit_) && seen_.insert(child).second) {
                pending_.push_back(std::move(child));
            }
        }
    }

    bool Empty() const { return pending_.empty(); }

    // The frontier must not be empty.
    std::string Take() {
        std::string folder = std::move(pending_.front());
        pending_.pop_front();
        return folder;
    }

private:
    const std::size_t limit_;
    std::unordered_set<std::string> seen_;
    std::deque<std::string> pending_;
};

void ListFolders(const Context& context, DirectoryCache& cache, const WalkOptions& options, Queue<std::string>& jobs,
                 Queue<Visited>& results) {
    while (const auto folder = jobs.Pop(context)) {
        if (options.gate && !options.gate(context)) {
            return;
        }
        auto rows = cache.GetSince(context, *folder, DirectoryCache::Urgency::Background, options.oldest);
        // Errors are pushed too: Walk counts on one result for each folder it handed out.
        results.Push(context, {*folder, std::move(rows)});
    }
}

}  // namespace

std::vector<std::string> ChildDirectories(const std::string& folder, const Rows& rows) {
    const std::string parent = path::Clean(folder);
    std::vector<std::string> children;
    for (const remote::Entry& row : rows) {
        if (!row.dir || row.name == "." || row.name == "..") {
            continue;
        }
        // For the folder /a, the row /a/b passes, while /a/b/c and /x/y have another parent and
        // are dropped. The first test drops a row that names the folder itself.
        if (std::string child = path::Clean(row.path); child != parent && path::Dir(child) == parent) {
            children.push_back(std::move(child));
        }
    }
    return children;
}

void Walk(const Context& context, DirectoryCache& cache, const std::string& folder, const Rows& rows,
          const WalkOptions& options) {
    Frontier frontier(options.limit);
    frontier.AddChildren(folder, rows);
    if (frontier.Empty()) {
        return;
    }

    CancelScope walk(context);
    walk.EndWith(cache.context());
    Queue<std::string> jobs;
    Queue<Visited> results;
    // The tasks refer to the queues, so the group is declared after them and destroyed before
    // them.
    TaskGroup workers(walk.context());
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers.Spawn([&] { ListFolders(workers.context(), cache, options, jobs, results); });
    }

    // inFlight counts the folders handed out whose result is not yet in. With three childless
    // folders it goes to 2, falls to 1, returns to 2 for the third, then falls to 0 and ends the
    // loop. An empty frontier is not enough to stop, since a running listing may still add
    // children.
    for (int inFlight = 0; inFlight > 0 || !frontier.Empty(); --inFlight) {
        for (; inFlight < kWorkers && !frontier.Empty(); ++inFlight) {
            jobs.TryPush(frontier.Take());
        }
        const auto visited = results.Pop(walk.context());
        if (!visited) {
            return;
        }
        if (visited->rows) {
            frontier.AddChildren(visited->folder, *visited->rows);
        }
        // A folder that could not be listed adds no children, but its error is still passed on.
        if (options.visit) {
            options.visit(visited->folder, visited->rows);
        }
    }
}

}  // namespace tovrel::app
