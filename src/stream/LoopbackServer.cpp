#include "stream/LoopbackServer.h"

#include <fmt/core.h>

#include "base/Random.h"
#include "base/Text.h"
#include "stream/FileContent.h"
#include "stream/Scheduler.h"

namespace tovrel::stream {

namespace {

// LengthOfRest expects two hex digits for each byte, 64 in all, which is also the length of a
// file's key.
constexpr std::size_t kTokenBytes = 32;
// Only this user reaches the server: the player, FFmpeg's tools and the delivery sessions' readers need far fewer at
// once, and a program of this user's that opens more must not take the app's descriptors.
constexpr std::size_t kConnections = 128;

constexpr std::string_view kOrigin = "http://127.0.0.1:";

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

/// The length of "<port>/<token>/<key>" and of the query that follows it at `at`, or 0 when that is not there.
std::size_t LengthOfRest(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        ++at;
    }
    for (int part = 0; part < 2; ++part) {
        // The size is compared first, so that the unsigned subtraction cannot wrap. A token of
        // more than 64 digits fails in the second round, where a slash must follow it.
        if (at == 0 || at >= text.size() || text[at] != '/' || text.size() - at - 1 < 2 * kTokenBytes) {
            return 0;
        }
        ++at;
        for (std::size_t end = at + 2 * kTokenBytes; at < end; ++at) {
            if (!IsHex(text[at])) {
                return 0;
            }
        }
    }
    if (at < text.size() && text[at] == '?') {
        // In "?capture=7: failed" the query ends before the colon, so the message after it is
        // kept.
        at = text.find_first_not_of("?&=abcdefghijklmnopqrstuvwxyz0123456789", at);
    }
    return at == std::string_view::npos ? text.size() : at;
}

}  // namespace

std::string WithoutLoopbackURLs(std::string_view text, std::string_view name) {
    std::string cleaned;
    while (true) {
        const std::size_t found = text.find(kOrigin);
        if (found == std::string_view::npos) {
            return cleaned.append(text);
        }
        cleaned.append(text.substr(0, found));
        const std::string_view rest = text.substr(found + kOrigin.size());
        if (const std::size_t length = LengthOfRest(rest)) {
            cleaned.append(name);
            text = rest.substr(length);
        } else {
            // The origin is copied and stepped over, as the search would otherwise find the same
            // one forever.
            cleaned.append(kOrigin);
            text = rest;
        }
    }
}

Result<void> LoopbackServer::Start() {
    TRY_ASSIGN(auto listener, http::Listener::Open("127.0.0.1"));
    TRY_ASSIGN(token_, RandomHex(kTokenBytes));
    // The listener is moved into the server below, so its authority is read first. Token and
    // prefix are both set by then, as Serve compares against the token.
    urlPrefix_ = fmt::format("http://{}/{}/", listener.Authority(), token_);
    // The URL is on the command line of every FFmpeg child, where any user can read it; the token alone keeps out
    // only web pages.
    server_.emplace(
        std::move(listener), std::bind_front(&LoopbackServer::Serve, this),
        http::ServerOptions{.connections = kConnections, .connectionsPerPeer = kConnections, .thisUserOnly = true});
    return {};
}

void LoopbackServer::Close() {
    // Without a successful Start there is no server, and nothing to close.
    if (server_) {
        server_->Close();
    }
}

// For a key already known, the earlier file stays unless Replace is given. A new key starts with
// an empty slot, which the swap fills.
void LoopbackServer::Register(File file, IfRegistered ifRegistered) {
    std::lock_guard lock(mutex_);
    // Swapped, so that the last reference to a replaced source is dropped outside the lock.
    if (const auto [slot, added] = files_.try_emplace(file.key); added || ifRegistered == IfRegistered::Replace) {
        std::swap(slot->second, file);
    }
}

Capture LoopbackServer::Register(std::shared_ptr<CaptureRecord> capture) {
    std::lock_guard lock(mutex_);
    // Ids count up and are not reused, so the URL of a capture that is gone cannot reach a later
    // one.
    const std::string id = std::to_string(++lastCaptureId_);
    captures_[id] = capture;

    const bool background = !capture->policy().readsFarAhead;
    // The background URL has a query already, hence "?background=1&capture=7" against
    // "?capture=7".
    std::string url = fmt::format("{}{}capture={}", URL(capture->file(), background), background ? "&" : "?", id);
    return Capture(std::move(url), capture, Hold([this, id, capture] {
                       std::lock_guard unregistering(mutex_);
                       // This function holds a reference of its own, so erasing the entry does not
                       // destroy the record under the lock.
                       captures_.erase(id);
                   }));
}

std::string LoopbackServer::URL(const File& file, bool background) const {
    return urlPrefix_ + file.key + (background ? "?background=1" : "");
}

void LoopbackServer::Serve(http::ResponseWriter& writer, const http::ServerRequest& request) {
    if (!request.IsGetOrHead()) {
        return writer.Send(405);
    }
    const auto file = FindFile(request.path);
    if (!file) {
        return writer.NotFound();
    }
    writer.headers().Set("Content-Type", "application/octet-stream");
    writer.headers().Set("Cache-Control", "private, no-store");

    const std::string captureId = request.QueryValue("capture");
    if (captureId.empty()) {
        const bool background = request.QueryValue("background") == "1";
        FileContent content(scheduler_, folder_, request.context, *file, background ? kBackground : kForeground);
        return http::ServeContent(writer, request, content, file->entry.modified);
    }
    // The pointer keeps the record alive for this answer even if the capture is unregistered
    // meanwhile.
    const auto capture = FindCapture(captureId, *file);
    if (!capture) {
        return writer.NotFound();
    }
    // The read policy comes from the record here; the URL's background value is not looked at.
    FileContent content(scheduler_, folder_, request.context, *capture);
    http::ServeContent(writer, request, content, file->entry.modified);
}

std::optional<File> LoopbackServer::FindFile(std::string_view path) const {
    const auto parts = Split(Trim(path, "/"), "/");
    if (parts.size() != 2 || parts[0] != token_) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    const auto found = files_.find(parts[1]);
    // Returned as a copy, so that a later Replace does not change the file under a running answer.
    return found == files_.end() ? std::nullopt : std::optional(found->second);
}

std::shared_ptr<CaptureRecord> LoopbackServer::FindCapture(const std::string& id, const File& file) const {
    std::lock_guard lock(mutex_);
    const auto found = captures_.find(id);
    // The id must belong to the file in the path, because the answer is read from the capture's
    // own file.
    return found != captures_.end() && found->second->file().key == file.key ? found->second : nullptr;
}

}  // namespace tovrel::stream
