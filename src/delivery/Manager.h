#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Condition.h"
#include "base/TaskGroup.h"
#include "delivery/Presentation.h"
#include "http/Listener.h"
#include "platform/Interfaces.h"

namespace tovrel::delivery {

/// A presentation served on the local network under a random token path. Closed by the manager that made it.
class Session {
public:
    Session(Presentation presentation, std::string url, std::string token, CancelScope scope);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() { Close(); }

    const Presentation& presentation() const { return presentation_; }
    /// Where the receiver finds the entry.
    const std::string& url() const { return url_; }
    const Context& context() const { return scope_.context(); }

    /// Stops serving, dropping open connections, then releases the presentation. Runs once.
    void Close();

private:
    friend class Manager;

    void Serve(http::ResponseWriter& writer, const http::ServerRequest& request);

    static constexpr int kInFlight = 8;

    Presentation presentation_;
    const std::string url_;
    const std::string token_;
    CancelScope scope_;
    std::unique_ptr<http::Server> server_;
    std::atomic<int> inFlight_ = 0;
    std::once_flag closed_;
};

using SessionPointer = std::shared_ptr<Session>;
using ListenFactory = std::function<Result<http::Listener>(const Context& context)>;

/// Owns the one external-playback session of an output. Starts, replacements and stops are ordered by the caller's
/// revision, so that an answer to an old request never replaces a newer one. Thread-safe.
class Manager {
public:
    /// Without `listen`, sessions listen with `ListenLAN`.
    explicit Manager(Pipeline pipeline, ListenFactory listen = {});
    ~Manager();

    /// Prepares and serves the source. The session ends when it is stopped or replaced, or when the context ends. An
    /// overtaken start fails with the cancellation error.
    Result<SessionPointer> Start(const Context& context, std::uint64_t revision, const Source& source);
    /// The same, keeping the current session until `Commit` or `Discard`.
    Result<SessionPointer> Replace(const Context& context, std::uint64_t revision, const Source& source);
    /// Drops the session that a replacement superseded.
    void Commit(std::uint64_t revision);
    /// Drops the replacement and makes its predecessor current again.
    void Discard(std::uint64_t revision);
    void Stop(std::uint64_t revision);
    /// Stops for good, and waits for the starts in progress.
    void Close();

private:
    Result<SessionPointer> StartSession(const Context& context, std::uint64_t revision, bool replace,
                                        const Source& source);
    void Forget(const SessionPointer& session);

    const Pipeline pipeline_;
    const ListenFactory listen_;

    std::mutex mu_;
    Condition startsEnded_;
    std::uint64_t serial_ = 0;
    std::uint64_t revision_ = 0;
    bool closed_ = false;
    std::optional<Canceler> cancel_;
    SessionPointer session_;
    SessionPointer previous_;
    int runningStarts_ = 0;

    /// One task for each session, which ends it with the context of its start.
    TaskGroup watchers_;
};

/// The address to serve receivers on: the first IPv4 address, neither loopback nor link-local, of an interface that
/// is up and neither loopback nor point-to-point, those of the default route's interface first. None when no
/// interface has one.
std::optional<std::string> ChooseLANAddress(std::vector<platform::NetworkInterface> interfaces,
                                            unsigned defaultInterface);
/// A listener on this machine's address in the network of the default route.
Result<http::Listener> ListenLAN(const Context& context);

}  // namespace tovrel::delivery
