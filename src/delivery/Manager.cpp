/*
 * Runs the servers from which a receiver fetches prepared sources, and decides which session is
 * current. StartSession registers itself under the lock, prepares and opens the server without it,
 * then locks again and publishes the session if nothing has overtaken it. Up to two sessions are
 * held: the current one and, during a replacement, the one to fall back to. A watcher task for
 * each published session closes it when its context ends. Sessions are closed outside mu_, since
 * that shuts down a server and runs the presentation's own callback.
 */
#include "delivery/Manager.h"

#include <algorithm>
#include <limits>

#include "base/Defer.h"
#include "base/Path.h"
#include "base/Random.h"
#include "base/Text.h"
#include "http/Escape.h"
#include "platform/Interfaces.h"
#include "platform/Route.h"

namespace tovrel::delivery {

namespace {

constexpr std::size_t kTokenBytes = 32;
// A receiver keeps a few connections, and is answered 8 requests at once; the rest is for peers that are not it.
constexpr std::size_t kConnections = 64;
constexpr std::size_t kConnectionsPerPeer = 16;

// Gathers the differences of all bytes and tests them at the end, so the time taken does not tell
// where the first one lies. Only a different length ends it early.
bool SameInConstantTime(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// Session::Serve refuses paths that Clean alters or that hold a backslash, so an entry of that
// kind could never be fetched; ? and # have meanings of their own in a URL. "a/../b" fails because
// it cleans to "/b".
bool IsCleanEntry(const std::string& entry) {
    return !entry.empty() && !entry.starts_with("/") && path::Clean("/" + entry) == "/" + entry &&
           entry.find_first_of("?#\\") == std::string::npos;
}

bool IsLinkLocal(const std::string& address) {
    return address.starts_with("169.254.");
}

}  // namespace

Session::Session(Presentation presentation, std::string url, std::string token, CancelScope scope)
    : presentation_(std::move(presentation)),
      url_(std::move(url)),
      token_(std::move(token)),
      scope_(std::move(scope)) {}

void Session::Close() {
    // The scope is canceled first, so that work tied to the session's context can end. The
    // presentation is released last, as the server's handler uses it. A second caller at the same
    // time waits here until the first is done.
    std::call_once(closed_, [this] {
        scope_.Cancel();
        if (server_) {
            server_->Close();
        }
        if (presentation_.close) {
            presentation_.close();
        }
    });
}

void Session::Serve(http::ResponseWriter& writer, const http::ServerRequest& request) {
    writer.headers().Set("Cache-Control", "private, no-store");
    writer.headers().Set("Referrer-Policy", "no-referrer");
    writer.headers().Set("X-Content-Type-Options", "nosniff");

    std::string_view path = request.path;
    if (path.starts_with("/")) {
        path.remove_prefix(1);
    }
    // The path has the form token/entry. A wrong token gets a plain 404 before the method is
    // looked at, so the answer does not show that a session exists here.
    const auto parts = Cut(path, "/");
    if (context().Done() || !parts || !SameInConstantTime(parts->first, token_)) {
        writer.NotFound();
        return;
    }
    const std::string entry = "/" + std::string(parts->second);
    if (path::Clean(entry) != entry || Contains(entry, "\\")) {
        writer.NotFound();
        return;
    }
    if (!request.IsGetOrHead()) {
        writer.headers().Set("Allow", "GET, HEAD");
        writer.Send(405);
        return;
    }
    // fetch_add returns the count before this request: with 8 running it returns 8, and the ninth
    // is taken out again and told to retry.
    if (inFlight_.fetch_add(1) >= kInFlight) {
        inFlight_.fetch_sub(1);
        writer.headers().Set("Retry-After", "1");
        writer.Send(503);
        return;
    }
    const Defer free([this] { inFlight_.fetch_sub(1); });
    // The handler gets a copy whose path no longer holds the token, in the "/" + entry form that
    // it compares with.
    http::ServerRequest inner = request;
    inner.path = entry;
    inner.query.clear();
    presentation_.handler(writer, inner);
}

Manager::Manager(Pipeline pipeline, ListenFactory listen)
    : pipeline_(std::move(pipeline)), listen_(listen ? std::move(listen) : ListenLAN) {}

Manager::~Manager() {
    Close();
}

Result<SessionPointer> Manager::Start(const Context& context, std::uint64_t revision, const Source& source) {
    return StartSession(context, revision, false, source);
}

Result<SessionPointer> Manager::Replace(const Context& context, std::uint64_t revision, const Source& source) {
    return StartSession(context, revision, true, source);
}

Result<SessionPointer> Manager::StartSession(const Context& context, std::uint64_t revision, bool replace,
                                             const Source& source) {
    std::unique_lock lock(mu_);
    // A start needs a revision above the last one accepted; an equal one counts as overtaken.
    if (closed_ || revision <= revision_) {
        return Fail(Error::Canceled());
    }
    revision_ = revision;
    if (cancel_) {
        cancel_->Cancel();
    }
    SessionPointer former;
    SessionPointer formerPrevious;
    // A first replacement sets the current session aside as the fallback. Another one before
    // Commit drops the unconfirmed session in between and keeps the older fallback. A plain start
    // drops both.
    if (replace && !previous_) {
        previous_ = std::move(session_);
    } else if (replace) {
        former = std::move(session_);
    } else {
        former = std::move(session_);
        formerPrevious = std::move(previous_);
    }
    session_.reset();
    // The revision alone cannot show that this start was overtaken, as Stop may come with the same
    // one. Each accepted start or stop raises serial_, which is compared again before publishing.
    const std::uint64_t serial = ++serial_;
    CancelScope scope(context);
    cancel_ = scope.canceler();
    ++runningStarts_;
    // Takes mu_ itself on every way out, so the lock must be released before each return below, or
    // this would deadlock.
    const Defer ended([this] {
        const std::lock_guard guard(mu_);
        --runningStarts_;
        startsEnded_.NotifyAll();
    });
    lock.unlock();

    if (former) {
        former->Close();
    }
    if (formerPrevious) {
        formerPrevious->Close();
    }

    auto prepared = pipeline_.Prepare(scope.context(), source);
    if (!prepared) {
        return Fail(prepared.error());
    }
    Presentation presentation = std::move(*prepared);
    // Covers failures until the session takes over. From then on std::exchange has left an empty
    // presentation without a `close`, and this does nothing.
    const Defer release([&presentation, &scope] {
        if (presentation.close) {
            // Ended first, so that a job that ends with the presentation takes its end for this start's, not for a
            // failure of its own to report.
            scope.Cancel();
            presentation.close();
        }
    });
    if (!presentation.handler || !IsCleanEntry(presentation.entryPath)) {
        return Fail("Invalid external playback presentation");
    }
    TRY(scope.context().Check());
    TRY_ASSIGN(http::Listener listener, listen_(scope.context()));
    TRY_ASSIGN(const std::string token, RandomHex(kTokenBytes));
    const std::string url =
        "http://" + listener.Authority() + http::EscapePath("/" + token + "/" + presentation.entryPath);

    // Copied here because `scope` is moved into the session next, while the context is still
    // needed below.
    const Context sessionContext = scope.context();
    auto session = std::make_shared<Session>(std::exchange(presentation, {}), url, token, std::move(scope));
    // The handler holds a raw pointer because the session owns the server; a shared one would form
    // a cycle that keeps both alive.
    session->server_ = std::make_unique<http::Server>(
        std::move(listener),
        [raw = session.get()](http::ResponseWriter& writer, const http::ServerRequest& request) {
            raw->Serve(writer, request);
        },
        http::ServerOptions{.context = sessionContext,
                            .requestLimit = 5s,
                            .idleLimit = 30s,
                            .headerBytes = 16384,
                            .connections = kConnections,
                            .connectionsPerPeer = kConnectionsPerPeer});

    lock.lock();
    if (closed_ || serial_ != serial || sessionContext.Done()) {
        lock.unlock();
        session->Close();
        return Fail(Error::Canceled());
    }
    cancel_.reset();
    session_ = session;
    // The task shares ownership, so a published session lives on until its context ends even if
    // the caller drops its pointer. Session::Close cancels that context, which lets the task
    // finish.
    watchers_.Spawn([this, session] {
        CancelScope either(session->context());
        either.EndWith(watchers_.context());
        either.context().Wait();
        Forget(session);
    });
    lock.unlock();
    return session;
}

// The session may have been replaced or set aside by now, so each pointer is cleared only if it
// still holds this one.
void Manager::Forget(const SessionPointer& session) {
    {
        const std::lock_guard guard(mu_);
        if (session_ == session) {
            session_.reset();
        }
        if (previous_ == session) {
            previous_.reset();
        }
    }
    session->Close();
}

void Manager::Commit(std::uint64_t revision) {
    SessionPointer former;
    {
        const std::lock_guard guard(mu_);
        // While a replacement is unfinished, or after it failed, session_ is null, and the
        // predecessor is kept for Discard.
        if (revision != revision_ || !session_) {
            return;
        }
        former = std::move(previous_);
        previous_.reset();
    }
    if (former) {
        former->Close();
    }
}

void Manager::Discard(std::uint64_t revision) {
    SessionPointer replacement;
    {
        const std::lock_guard guard(mu_);
        if (revision != revision_ || !previous_) {
            return;
        }
        // The replacement may still be in preparation. Canceling it makes the last check in
        // StartSession refuse to publish it over the restored session.
        if (cancel_) {
            cancel_->Cancel();
            cancel_.reset();
        }
        replacement = std::move(session_);
        session_ = std::move(previous_);
        previous_.reset();
    }
    if (replacement) {
        replacement->Close();
    }
}

void Manager::Stop(std::uint64_t revision) {
    SessionPointer former;
    SessionPointer formerPrevious;
    {
        const std::lock_guard guard(mu_);
        // Unlike for a start, an equal revision passes, so a caller can stop with the number of
        // the start it ends.
        if (revision < revision_) {
            return;
        }
        revision_ = revision;
        ++serial_;
        if (cancel_) {
            cancel_->Cancel();
            cancel_.reset();
        }
        former = std::move(session_);
        formerPrevious = std::move(previous_);
        session_.reset();
        previous_.reset();
    }
    if (former) {
        former->Close();
    }
    if (formerPrevious) {
        formerPrevious->Close();
    }
}

void Manager::Close() {
    {
        const std::lock_guard guard(mu_);
        closed_ = true;
    }
    // The highest revision passes Stop's check whatever came before, also when the destructor
    // calls Close again.
    Stop(std::numeric_limits<std::uint64_t>::max());
    std::unique_lock lock(mu_);
    // Only starts spawn watchers, so once none is running the group can no longer grow, and can be
    // canceled and waited for.
    std::ignore = startsEnded_.Wait({}, lock, [this] { return runningStarts_ == 0; });
    lock.unlock();
    watchers_.Cancel();
    watchers_.Wait();
}

std::optional<std::string> ChooseLANAddress(std::vector<platform::NetworkInterface> interfaces,
                                            unsigned defaultInterface) {
    const auto isDefault = [defaultInterface](const platform::NetworkInterface& candidate) {
        return defaultInterface != 0 && candidate.index == defaultInterface;
    };
    // The sort is stable, so all interfaces but the default one keep their given order. A
    // `defaultInterface` of 0 matches none and leaves the whole order as it was.
    std::ranges::stable_sort(interfaces, [&](const platform::NetworkInterface& a, const platform::NetworkInterface& b) {
        return isDefault(a) && !isDefault(b);
    });
    for (const platform::NetworkInterface& candidate : interfaces) {
        if (!candidate.up || candidate.loopback || candidate.pointToPoint) {
            continue;
        }
        for (const std::string& address : candidate.addresses) {
            if (!address.starts_with("127.") && !IsLinkLocal(address)) {
                return address;
            }
        }
    }
    return std::nullopt;
}

Result<http::Listener> ListenLAN(const Context& /*context*/) {
    auto interfaces = platform::ListInterfaces();
    if (!interfaces) {
        return Fail("Could not find a network for AirPlay");
    }
    const auto address = ChooseLANAddress(std::move(*interfaces), platform::DefaultRouteInterface());
    if (!address) {
        return Fail("Connect this Mac and your AirPlay receiver to the same Wi-Fi or Ethernet network");
    }
    // Port 0 lets the system choose a free port, so several sessions can listen at once.
    auto listener = http::Listener::Open(*address, 0);
    if (!listener) {
        return Fail("Could not open the AirPlay stream on your local network");
    }
    return listener;
}

}  // namespace tovrel::delivery
