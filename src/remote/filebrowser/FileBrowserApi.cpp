/*
 * Keeps one signed-in session with a File Browser server and sends API requests through it. `Do`
 * follows redirects and hands each hop to `Send`, which signs it with what `token` returns.
 * `token` runs one authentication at a time as a task in `tasks_`, and `Adopt` publishes the
 * outcome to all who wait. `mutex_` guards the session, the renewal time and the last failure; it
 * is not held while a request is on the wire.
 */
#include "remote/filebrowser/FileBrowserApi.h"

#include <algorithm>
#include <ctime>

#include <fmt/core.h>

#include "base/Calendar.h"
#include "base/Encoding.h"
#include "base/JsonReader.h"
#include "base/Log.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Text.h"
#include "http/Redirect.h"
#include "remote/HTTPFile.h"

namespace tovrel::remote {

namespace {

// For this long a failed authentication answers later callers too, so a burst of readers does not
// send one log-in each.
constexpr Duration kFailureReplay = 2s;
constexpr std::chrono::nanoseconds kLongestRenewalLead = 60s;
constexpr std::int64_t kLongestLifetimeSeconds = 365 * 24 * 60 * 60;
constexpr std::size_t kTokenLimit = 64 * kKiB;
constexpr std::size_t kMostRequestsInChain = 5;

auto Refuse(std::string text) {
    return Fail(httpSourceError(std::move(text)));
}

Result<fbClaims> DecodeClaims(std::string_view base64) {
    TRY_ASSIGN(const json::Value value, json::Parse(DecodeBase64(base64, Base64::UrlSafe).value_or("")));
    fbClaims claims;
    TRY(json::Reader(value).Read("exp", claims.expiry).Finish());
    // Without a `user` object the ID stays 0 and both permissions stay false.
    if (const json::Value& user = value["user"]; !user.IsNull()) {
        TRY(json::Reader(user).Read("id", claims.userId).Finish());
        claims.download = user["perm"]["download"].IsTrue();
        claims.rename = user["perm"]["rename"].IsTrue();
    }
    return claims;
}

Result<fbClaims> ClaimsOf(std::string_view token) {
    const auto parts = Split(token, ".");
    // A JSON Web Token is header, payload and signature joined by dots; only the payload is read
    // here.
    if (parts.size() != 3) {
        return Refuse("This URL did not return a File Browser login session; check the server URL");
    }
    const auto claims = DecodeClaims(parts[1]);
    // The check uses this machine's clock. It also gives `RenewalTime` an expiry that lies ahead,
    // without which its lead would turn negative.
    if (!claims || claims->expiry <= std::time(nullptr)) {
        return Refuse("File Browser returned an invalid or expired session");
    }
    return claims;
}

// Renews after four fifths of the remaining life, but at most 60 s before the end: with 100 s left
// the lead is 20 s, with 7200 s left it is 60 s.
std::int64_t RenewalTime(const fbClaims& claims) {
    // The expiry is capped at a year from now before it becomes nanoseconds, since a huge `exp`
    // would overflow 64 bits.
    const std::int64_t expiry = ToFileTime(std::min(claims.expiry, std::time(nullptr) + kLongestLifetimeSeconds));
    return expiry - std::min((expiry - UnixNanoseconds()) / 5, kLongestRenewalLead.count());
}

}  // namespace

Result<void> fbStatus(int status) {
    switch (status) {
        case 200:
        case 201:
        case 204: return {};
        // 202 counts as a refusal here, although it is in the success range.
        case 202:
        case 403: return Refuse("Your File Browser account does not have permission for this action");
        case 401: return Refuse("File Browser session expired; reconnect to sign in again");
        case 404: return Fail(Error::NotExist());
        case 409: return Fail(DestinationExists());
        default: return Refuse(fmt::format("File Browser request failed (HTTP {})", status));
    }
}

FileBrowserApi::FileBrowserApi(Config config, http::Url base, const http::ClientOptions& options,
                               Duration authenticationLimit)
    : config_(std::move(config)), base_(std::move(base)), authenticationLimit_(authenticationLimit), client_(options) {}

fbClaims FileBrowserApi::claims() const {
    std::lock_guard lock(mutex_);
    return session_.claims;
}

// The base path must end in a slash, because `api/` is appended directly: base `/files/`, kind
// `raw` and path `a/b.mkv` give `/files/api/raw/a/b.mkv`.
http::Url FileBrowserApi::endpoint(std::string_view kind, std::string_view path, const http::Query& query) const {
    http::Url url = base_;
    url.SetPath(fmt::format("{}api/{}{}", base_.Path(), kind, path.empty() ? "" : path::Join("/", path)));
    url.query = http::EncodeQuery(query);
    return url;
}

// The path is cleaned before the comparison, so that `/api/../x` is judged as `/x` and refused.
bool FileBrowserApi::accepts(const http::Url& url) const {
    return !url.user && url.Origin() == base_.Origin() && path::Clean(url.Path()).starts_with(base_.Path() + "api/");
}

Result<void> FileBrowserApi::LogIn(const Context& context) {
    // Nothing has been rejected yet. Before the first log-in the stored token is empty too, so the
    // two match and an authentication starts; a session that is still fresh is kept without any
    // traffic.
    TRY(token(context, {}));
    return {};
}

Result<http::Response> FileBrowserApi::Do(const Context& context, const http::Request& request) {
    const auto rule = [this](http::Request& next, const std::vector<http::Url>& via) -> Result<void> {
        if (via.size() >= kMostRequestsInChain || !accepts(next.url)) {
            return Refuse("File Browser redirected outside its server URL; enter the final server URL");
        }
        return {};
    };
    // This object is the transport, so each hop passes through `Send` and gets its own token and
    // its own retry after a 401.
    return http::FollowRedirects(context, *this, request, rule);
}

Error FileBrowserApi::requestError(const Context& context, const Error& error) const {
    // Cancellation is checked first, so that a closed session or a caller that gave up is not
    // reported as a connection problem.
    if (context.Done() || tasks_.context().Done()) {
        return context.Done() ? context.Err() : Error::Canceled();
    }
    if (IsHTTPSourceError(error)) {
        return error;
    }
    if (DebugEnabled()) {
        Log("File Browser request at {} failed: {}", base_.Origin(), error.text());
    }
    return httpSourceError("Could not read from File Browser; check the connection or reconnect");
}

void FileBrowserApi::Close() {
    tasks_.Cancel();
    client_.Close();
    // Waiting comes last: the authentication task uses this object, and the cancellation above is
    // what makes it end soon.
    tasks_.Wait();
}

Result<http::Response> FileBrowserApi::Send(const Context& context, const http::Request& request) {
    if (!accepts(request.url)) {
        return Refuse("File Browser request left its configured server URL");
    }
    http::Request signedRequest = request;
    // The token is the one credential that the server sees.
    for (const char* name : {"Authorization", "Cookie", "Referer"}) {
        signedRequest.headers.Remove(name);
    }
    signedRequest.headers.Set("User-Agent", "Tovrel");
    // Without compression, sizes and byte ranges count the bytes of the file itself.
    signedRequest.headers.Set("Accept-Encoding", "identity");
    std::string used;
    for (bool first = true;; first = false) {
        // The first round passes an empty string, the second the token that drew a 401. If another
        // caller has replaced that token meanwhile, the new one is returned without a further
        // log-in.
        TRY_ASSIGN(used, token(context, used));
        signedRequest.headers.Set("X-Auth", used);
        TRY_ASSIGN(http::Response answer, client_.Send(context, signedRequest));
        const int status = answer.status();
        if (status == 401 && first) {
            continue;
        }
        if (status == 401 || status == 202 || status == 403) {
            // `fbStatus` has an error for each of these three, so this returns. Other statuses,
            // such as 404, are left to the caller.
            TRY(fbStatus(status));
        }
        // Only an answer to the current token counts: a late one to an older token would renew a
        // session that is already new. The renewal happens at the next call of `token`, not here.
        if (std::lock_guard lock(mutex_);
            answer.headers().Get("X-Renew-Token") == "true" && used == session_.token && !session_.askedFor) {
            renewAt_ = 0;
            renewalAskedFor_ = true;
        }
        return answer;
    }
}

Result<std::string> FileBrowserApi::token(const Context& context, std::string_view rejected) {
    std::unique_lock lock(mutex_);
    TRY(tasks_.context().Check());
    if (session_.token != rejected && UnixNanoseconds() < renewAt_) {
        return session_.token;
    }
    // A caller joins a running authentication, gets a recent failure again, or starts a new
    // attempt.
    if (!authenticating_ && !(failure_ && Clock::now() - failedAt_ < kFailureReplay)) {
        authenticating_ = true;
        // The task gets a copy of the session because it runs without the lock. The flag is
        // cleared as it is taken, so one request of the server marks one renewal.
        tasks_.Spawn([this, previous = session_, askedFor = std::exchange(renewalAskedFor_, false)] {
            auto session = authenticate(previous);
            if (session) {
                session->askedFor = askedFor;
            }
            Adopt(std::move(session));
        });
    }
    // The wait releases the mutex, which `Adopt` needs. A caller that is cancelled here ends only
    // its own wait; the task goes on for the others.
    TRY(changed_.Wait(context, lock, [this] { return !authenticating_; }));
    if (failure_) {
        return Fail(*failure_);
    }
    return session_.token;
}

Result<FileBrowserApi::Session> FileBrowserApi::authenticate(const Session& previous) {
    const CancelScope limit(tasks_.context(), authenticationLimit_);
    Session session;
    // Before the first log-in the expiry is 0, so renewal is skipped. A failed renewal leaves the
    // token empty and falls through to the password, within the same time limit.
    if (previous.claims.expiry > std::time(nullptr)) {
        session.token = authRequest(limit.context(), "renew", previous.token, {}).value_or("");
    }
    if (session.token.empty()) {
        const json::Object login{{"password", config_.password}, {"recaptcha", ""}, {"username", config_.user}};
        TRY_ASSIGN(session.token, authRequest(limit.context(), "login", {}, json::Encode(login)));
    }
    TRY_ASSIGN(session.claims, ClaimsOf(session.token));
    // A renewal or a new log-in must yield the same user ID, as the session stands for one
    // account.
    if (!previous.token.empty() && session.claims.userId != previous.claims.userId) {
        return Refuse("Your File Browser account changed; reconnect to refresh the cache");
    }
    return session;
}

void FileBrowserApi::Adopt(Result<Session> session) {
    std::lock_guard lock(mutex_);
    if (session) {
        session_ = std::move(*session);
        renewAt_ = RenewalTime(session_.claims);
        failure_.reset();
    } else {
        // The old session stays in place, so the next attempt can still try to renew it.
        failure_ = session.error();
        failedAt_ = Clock::now();
    }
    authenticating_ = false;
    changed_.NotifyAll();
}

Result<std::string> FileBrowserApi::authRequest(const Context& context, std::string_view kind, std::string_view token,
                                                std::string body) {
    http::Request request{
        "POST", endpoint(kind), {{"Content-Type", "application/json"}, {"User-Agent", "Tovrel"}}, std::move(body)};
    if (!token.empty()) {
        request.headers.Set("X-Auth", token);
    }
    // Goes straight to the client: `Send` would wait in `token` for the very authentication that
    // this request belongs to.
    auto answer = client_.Send(context, request);
    if (!answer) {
        // Its own limit ending means a server that never answered, such as a plain HTTP port asked for TLS.
        TRY(tasks_.context().Check());
        if (DebugEnabled()) {
            Log("File Browser {} at {} failed: {}", kind, base_.Origin(), answer.error().text());
        }
        return Refuse("Could not contact File Browser; check the server URL and connection");
    }
    if (answer->status() == 401 || answer->status() == 403) {
        return Refuse(
            "File Browser login failed. Check your username and password; browser SSO and CAPTCHA logins are not "
            "supported");
    }
    if (answer->status() != 200) {
        return Refuse(
            fmt::format("File Browser login failed (HTTP {}); check the server's base URL", answer->status()));
    }
    // One byte more than the limit tells a reply of exactly 64 KiB, which is accepted, from a
    // longer one.
    const auto text = answer->ReadAll(kTokenLimit + 1);
    if (!text || text->size() > kTokenLimit) {
        return Refuse("Could not read the File Browser login response");
    }
    return std::string(TrimSpace(*text));
}

}  // namespace tovrel::remote
