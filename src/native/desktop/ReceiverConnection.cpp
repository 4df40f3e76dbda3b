/*
 * Runs the exchange with one receiver on a background task, fed by a queue from the main thread.
 * The task sends queued requests one at a time and, once a play request has been accepted, reads
 * the receiver's playback after each request or idle interval. Results return to the main thread
 * as queued calls on the owner. Ending is shared: the task and `stop` each set a flag under one
 * mutex, and the second to do so has the connection deleted.
 */
#include "native/desktop/ReceiverConnection.h"

#include <fmt/core.h>
#include <QCoreApplication>
#include <QUuid>
#include <mutex>

#include "base/Queue.h"
#include "base/TaskGroup.h"
#include "http/Client.h"

namespace tovrel::native {

namespace {

/// How often the receiver's playback is read while nothing else is asked.
constexpr auto kReadEvery = 500ms;
/// For one exchange with the receiver, which is on the local network.
constexpr auto kExchangeLimit = 10s;
constexpr std::size_t kLongestAnswer = 1024 * 1024;
/// Missed readings in a row after which the receiver counts as gone.
constexpr int kMissedReadings = 2;
constexpr int kConnectionAuthorizationRequired = 470;

/// Deletes a connection that has been let go, on the main thread.
void dispose(ReceiverConnection* connection) {
    // Queued even when called from the worker's task: the destructor waits for that task, so
    // deleting from within it would wait for itself.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [connection] { delete connection; }, Qt::QueuedConnection);
}

struct Outgoing {
    std::string method;
    std::string path;
    std::string body;
};

}  // namespace

// What the main thread and the task share. The queue carries requests across, and the mutex guards
// `finished` and `released`.
struct ReceiverConnection::Worker {
    std::string origin;
    // One id for the life of the connection, sent with each request.
    std::string session = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    Queue<Outgoing> queue;
    std::mutex mutex;
    /// The task has ended; the owner has been let go by `stop`. Whichever comes second deletes the owner.
    bool finished = false;
    bool released = false;
    /// Declared last: its task uses the members above.
    TaskGroup tasks;

    /// The answer's status, its body read whole so that the connection stays.
    Result<int> exchange(http::Client& client, const Outgoing& request, std::string* body) const {
        TRY_ASSIGN(auto url, http::Url::Parse(origin + request.path));
        http::Headers headers{{"X-Apple-Session-ID", session}};
        if (!request.body.empty()) {
            headers.Add("Content-Type", "text/parameters");
        }
        // One limit covers both sending the request and reading the whole answer.
        const CancelScope limit(tasks.context(), kExchangeLimit);
        TRY_ASSIGN(auto answer, client.Send(limit.context(), {request.method, url, headers, request.body}));
        TRY_ASSIGN(std::string text, answer.ReadAll(kLongestAnswer));
        // Commands pass null here; their answer is read all the same and then dropped.
        if (body) {
            *body = std::move(text);
        }
        return answer.status();
    }

    void run(ReceiverConnection* owner) {
        const Context& context = tasks.context();
        http::Client client({.connectLimit = kExchangeLimit, .connectionsPerHost = 1, .useProxy = false});
        const auto fail = [&](Failure failure) {
            // The callback is looked up when the call runs on the main thread, not when it is
            // queued, so a callback that `stop` has cleared by then is skipped.
            QMetaObject::invokeMethod(
                owner, [owner, failure] { owner->onFailed ? owner->onFailed(failure) : void(); }, Qt::QueuedConnection);
        };
        bool playing = false;
        int missed = 0;
        std::uint64_t answered = 0;
        while (!context.Done()) {
            std::optional<Outgoing> next;
            {
                // Waits for a request for at most half a second; without one, the loop falls
                // through to reading the playback.
                const CancelScope tick(context, kReadEvery);
                next = queue.Pop(tick.context());
            }
            if (next) {
                const Result<int> status = exchange(client, *next, nullptr);
                ++answered;
                // How the receiver answers a stop makes no difference, so this comes before the
                // status checks.
                if (next->path == "/stop") {
                    break;
                }
                if (!status) {
                    fail(Failure::Unreachable);
                    return;
                }
                if (*status >= 400) {
                    // For example, 401 reports Password, 403 and 470 report Pairing, and 500
                    // reports Refused. Each of them ends the task.
                    fail(*status == 401                                                  ? Failure::Password
                         : *status == 403 || *status == kConnectionAuthorizationRequired ? Failure::Pairing
                                                                                         : Failure::Refused);
                    return;
                }
                // Playback is not read before a play request has succeeded.
                playing = playing || next->path == "/play";
            }
            if (!playing || context.Done()) {
                continue;
            }
            std::string body;
            const Result<int> status = exchange(client, {"GET", "/playback-info", {}}, &body);
            const auto info =
                status && *status == 200 ? parsePlaybackInfo(QByteArray::fromStdString(body)) : std::nullopt;
            if (!info) {
                // Any answer but a readable one with status 200 is a miss. The first miss is
                // tolerated and a good reading resets the count; a reading cut short by
                // cancellation is not counted.
                if (!context.Done() && ++missed >= kMissedReadings) {
                    fail(Failure::Unreachable);
                    return;
                }
                continue;
            }
            missed = 0;
            // `answered` tells the owner how fresh the reading is: with 3 requests made and 2
            // answered, it does not yet reflect the third.
            QMetaObject::invokeMethod(
                owner, [owner, info = *info, answered] { owner->onInfo ? owner->onInfo(info, answered) : void(); },
                Qt::QueuedConnection);
        }
    }
};

ReceiverConnection::ReceiverConnection(const QString& origin) : worker_(std::make_shared<Worker>()) {
    worker_->origin = origin.toStdString();
    // Paths begin with a slash, so trailing ones are removed to avoid a double slash in the joined
    // URL.
    while (worker_->origin.ends_with('/')) {
        worker_->origin.pop_back();
    }
    // The task uses plain pointers to the worker and this object; both stay valid because the
    // destructor waits for the task.
    worker_->tasks.Spawn([worker = worker_.get(), this] {
        worker->run(this);
        // Setting one flag and testing the other under the same lock ensures that exactly one side
        // disposes of the connection.
        const std::lock_guard lock(worker->mutex);
        worker->finished = true;
        if (worker->released) {
            dispose(this);
        }
    });
}

ReceiverConnection::~ReceiverConnection() {
    // Cancelling first cuts short a running exchange, so the wait need not last until its limit.
    worker_->tasks.Cancel();
    worker_->tasks.Wait();
}

void ReceiverConnection::post(std::string method, std::string path, std::string body) {
    ++requests_;
    std::ignore = worker_->queue.TryPush({std::move(method), std::move(path), std::move(body)});
}

void ReceiverConnection::play(const QString& url, double startFraction) {
    // A quarter of the way in is sent as "Start-Position: 0.250000": a fraction, where scrub sends
    // seconds.
    post("POST", "/play",
         fmt::format("Content-Location: {}\nStart-Position: {:.6f}\n", url.toStdString(), startFraction));
}

void ReceiverConnection::setRate(double rate) {
    post("POST", fmt::format("/rate?value={:.6f}", rate), {});
}

void ReceiverConnection::scrub(double seconds) {
    post("POST", fmt::format("/scrub?position={:.6f}", seconds), {});
}

void ReceiverConnection::stop(std::unique_ptr<ReceiverConnection> connection) {
    if (!connection) {
        return;
    }
    ReceiverConnection* const owner = connection.release();
    // Cleared on the main thread, where reports are delivered, so one that is already queued finds
    // no callback.
    owner->onInfo = nullptr;
    owner->onFailed = nullptr;
    owner->post("POST", "/stop", {});
    // Closed only after the stop request has been queued, which makes it the last one.
    owner->worker_->queue.Close();
    // Deleted once the worker has said it or given up, at the latest with the application.
    owner->setParent(QCoreApplication::instance());
    const std::lock_guard lock(owner->worker_->mutex);
    owner->worker_->released = true;
    // The task may have ended earlier, for instance after a failure; nobody else would then delete
    // the connection.
    if (owner->worker_->finished) {
        dispose(owner);
    }
}

}  // namespace tovrel::native
