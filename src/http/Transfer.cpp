/*
 * Carries one HTTP request over a pooled libcurl connection and lets the caller pull the body at
 * its own pace. `Start` sets a handle up and drives it until the header is complete; `Read` first
 * hands out what is left in `overflow_`, then drives it until new bytes land in the caller's
 * buffer. Both go through `Drive`, which alternates `Advance` with waiting, and the callbacks
 * change the members from inside `Advance`. When the transfer ends, `Advance` stores `outcome_`
 * and gives the handle back, so a later `Read` needs only `overflow_` and `outcome_`.
 */
#include "http/Transfer.h"

#include <sys/socket.h>

#include <algorithm>

#include "base/Number.h"
#include "base/Text.h"
#include "http/ConnectionPool.h"
#include "http/CurlHandle.h"

namespace tovrel::http {

namespace {

constexpr long kReceiveBufferSize = 256 * kKiB;
constexpr std::size_t kOverflowLimit = 256 * kKiB;
constexpr Duration kLongestPoll = 60s;
constexpr int kFirstFinalStatus = 200;
/// Everything printable: a query goes out as it was written, except for what would break the request line.
constexpr std::string_view kKeptInQuery = "!\"$%&'()*+,/:;<=>?@[\\]^`{|}";
constexpr std::string_view kLineBreakers{"\r\n\0", 3};

template <typename Unit>
long CountOf(Duration duration) {
    // Rounds up, so that 0.4 ms becomes 1 and not 0: libcurl takes a connect timeout of 0 as its
    // default, and a poll of 0 would spin.
    return std::chrono::ceil<Unit>(duration).count();
}

std::optional<TimePoint> FromNow(std::optional<Duration> limit) {
    return limit ? std::optional(Clock::now() + *limit) : std::nullopt;
}

std::string TargetOf(Url url) {
    url.user.reset();
    url.fragment.clear();
    url.query = Escape(url.query, kKeptInQuery);
    return url.ToString();
}

Result<void> OutcomeOf(CURLcode code, const char* detail) {
    const char* text = *detail ? detail : curl_easy_strerror(code);
    switch (code) {
        case CURLE_OK: return {};
        case CURLE_PARTIAL_FILE: return Fail(Error::UnexpectedEnd());
        case CURLE_OPERATION_TIMEDOUT: return Fail(text, ErrorKind::DeadlineExceeded);
        default: return Fail(text);
    }
}

curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

Transfer::Transfer(const Context& context, std::shared_ptr<ConnectionPool> pool, Url url)
    : scope_(context), pool_(std::move(pool)), url_(std::move(url)), errorText_(CURL_ERROR_SIZE, '\0') {
    scope_.EndWith(pool_->context());
}

Transfer::~Transfer() {
    // The rest of a short body has usually arrived by now, and taking it saves the connection.
    if (handle_ && headerComplete_ && !scope_.context().Done()) {
        // `room_` is empty here, so the bytes go to `overflow_`, up to its limit. One round
        // without waiting has to reach the end.
        Advance();
    }
    ReleaseConnection();
    // libcurl does not copy this list, so it is freed only after the easy handle has been reset.
    curl_slist_free_all(requestHeaders_);
}

Result<void> Transfer::Start(const Request& request, const ClientOptions& options) {
    TRY(scope_.context().Check());
    TRY_ASSIGN(handle_, pool_->Take(scope_.context(), url_.Origin()));
    headerLimit_ = options.headerLimit;
    stallLimit_ = options.stallLimit;
    SetConnectionOptions(options);
    SetCallbacks();
    TRY(SetRequest(request));
    if (const CURLMcode code = curl_multi_add_handle(handle_->multi(), handle_->easy()); code != CURLM_OK) {
        return Fail(curl_multi_strerror(code));
    }
    // A wait in `curl_multi_poll` does not notice the context by itself. The lambda holds the bare
    // multi handle, so `ReleaseConnection` must drop the subscription before giving the handle
    // back.
    wakeUp_ = scope_.context().OnDone([multi = handle_->multi()] { curl_multi_wakeup(multi); });

    TRY(Drive("timed out waiting for the server's answer", [this] { return headerComplete_; }));
    if (!headerComplete_) {
        TRY(*outcome_);
        return Fail(Error::UnexpectedEnd());
    }
    return {};
}

Result<std::size_t> Transfer::Read(std::span<char> buffer) {
    TRY(scope_.context().Check());
    if (overflowRead_ < overflow_.size()) {
        const std::size_t count = overflow_.copy(buffer.data(), buffer.size(), overflowRead_);
        overflowRead_ += count;
        return count;
    }
    overflow_.clear();
    overflowRead_ = 0;

    room_ = buffer;
    // Each call starts the stall limit anew, so the time the caller spends between reads does not
    // count.
    deadline_ = FromNow(stallLimit_);
    const auto driven =
        Drive("timed out waiting for data from the server", [&] { return room_.size() < buffer.size(); });
    // Empties `room_` too, so that no later callback writes into a buffer the caller may have
    // freed.
    const std::size_t count = buffer.size() - std::exchange(room_, {}).size();
    // Bytes that came before a failure are returned first; an error in `outcome_` is reported by
    // the next call that finds none. Zero without an error is the end of the body.
    if (count == 0) {
        TRY(driven);
        TRY(*outcome_);
    }
    return count;
}

void Transfer::SetConnectionOptions(const ClientOptions& options) {
    CURL* easy = handle_->easy();
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText_.data());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Without this, giving up would wait for a name lookup that hangs.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    // A proxy's 200 to CONNECT would otherwise reach `OnHeaderLine` and pass for the server's
    // answer.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, CountOf<std::chrono::milliseconds>(options.connectLimit));
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, CountOf<std::chrono::seconds>(options.keepAlivePeriod));
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, CountOf<std::chrono::seconds>(options.keepAlivePeriod));
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, CountOf<std::chrono::seconds>(options.idleLimit));

    const std::string hostname = url_.Hostname();
    if (!options.useProxy || IsLoopbackAddress(hostname) || EqualIgnoringCase(hostname, "localhost")) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }
    if (!options.certificateFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, options.certificateFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    } else if (char* folder = nullptr; curl_easy_getinfo(easy, CURLINFO_CAPATH, &folder) == CURLE_OK && folder) {
        // The system's folder is read one certificate at a time; its bundle would be parsed whole per connection.
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    }
}

Result<void> Transfer::SetRequest(const Request& request) {
    for (const auto& [name, value] : request.headers) {
        // libcurl reads `Name;` as a header with an empty value, and `Name:` as an order to leave
        // that header out.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        if (line.find_first_of(kLineBreakers) != line.npos) {
            return Fail("invalid character in a request header");
        }
        requestHeaders_ = curl_slist_append(requestHeaders_, line.c_str());
    }
    for (const std::string name : {"Accept", "Content-Type", "Expect"}) {
        if (!request.headers.Has(name)) {
            requestHeaders_ = curl_slist_append(requestHeaders_, (name + ":").c_str());  // drops libcurl's own
        }
    }

    CURL* easy = handle_->easy();
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders_);
    curl_easy_setopt(easy, CURLOPT_URL, TargetOf(url_).c_str());
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // The custom method changes only the word in the request line. Without `NOBODY`, a HEAD
    // request would wait for the body that its Content-Length announces.
    if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || !request.body.empty()) {
        // The size goes first: `COPYPOSTFIELDS` copies that many bytes at once, and without it
        // would stop at the first NUL.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.data());
    }
    return {};
}

void Transfer::SetCallbacks() {
    const curl_prereq_callback onConnected = [](void* self, char*, char*, int, int) -> int {
        auto& transfer = *static_cast<Transfer*>(self);
        // Runs once a connection stands, before the request is sent, so name lookup and connecting
        // do not use up the header limit.
        transfer.deadline_ = FromNow(transfer.headerLimit_);
        return CURL_PREREQFUNC_OK;
    };
    const curl_write_callback onHeader = [](char* bytes, std::size_t, std::size_t count, void* self) {
        static_cast<Transfer*>(self)->OnHeaderLine({bytes, count});
        return count;
    };
    const curl_write_callback onBody = [](char* bytes, std::size_t, std::size_t count, void* self) {
        return static_cast<Transfer*>(self)->OnBody({bytes, count}) ? count : std::size_t{CURL_WRITEFUNC_PAUSE};
    };

    CURL* easy = handle_->easy();
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

void Transfer::OnHeaderLine(std::string_view line) {
    if (headerComplete_) {
        return;  // a trailer
    }
    line = Trim(line, " \t\r\n");
    if (line.starts_with("HTTP/")) {
        const auto fields = Fields(line);
        status_ = fields.size() > 1 ? ParseNumber<int>(fields[1]).value_or(0) : 0;
        headers_ = {};
    } else if (line.empty()) {
        // An interim answer such as 100 or 103 leaves this false. The next status line then clears
        // its fields, so only those of the final answer remain.
        headerComplete_ = status_ >= kFirstFinalStatus;
    } else if (const auto field = Cut(line, ":")) {
        headers_.Add(field->first, Trim(field->second, " \t"));
    }
}

bool Transfer::OnBody(std::string_view bytes) {
    // One run of libcurl goes on for as long as a fast server keeps the socket full.
    if (overflow_.size() >= kOverflowLimit) {
        paused_ = true;
        return false;
    }
    // With 100 bytes of room, a chunk of 300 puts 100 in the caller's buffer and 200 in
    // `overflow_`. Order holds because `Read` empties `overflow_` before it offers room.
    const std::size_t direct = bytes.copy(room_.data(), room_.size());
    room_ = room_.subspan(direct);
    overflow_.append(bytes.substr(direct));
    return true;
}

template <typename Predicate>
Result<void> Transfer::Drive(const char* timeoutText, Predicate ready) {
    while (!outcome_) {
        TRY(scope_.context().Check());
        Advance();
        if (outcome_ || ready()) {
            break;
        }
        const Duration left = deadline_ ? *deadline_ - Clock::now() : kLongestPoll;
        if (left <= Duration::zero()) {
            return Fail(timeoutText, ErrorKind::DeadlineExceeded);
        }
        const auto wait = static_cast<int>(CountOf<std::chrono::milliseconds>(std::min(left, kLongestPoll)));
        // A wake-up sent before the poll begins makes it return at once, so a context that ends
        // between the check and the poll is not missed.
        if (const CURLMcode code = curl_multi_poll(handle_->multi(), nullptr, 0, wait, nullptr); code != CURLM_OK) {
            return Fail(curl_multi_strerror(code));
        }
    }
    return {};
}

void Transfer::Advance() {
    // Cleared before the call, because `curl_easy_pause` may deliver the held bytes at once, and
    // `OnBody` may set it again.
    if (std::exchange(paused_, false)) {
        curl_easy_pause(handle_->easy(), CURLPAUSE_CONT);
    }
    int count = 0;
    if (const CURLMcode code = curl_multi_perform(handle_->multi(), &count); code != CURLM_OK) {
        outcome_ = Fail(curl_multi_strerror(code));
    } else if (const CURLMsg* message = curl_multi_info_read(handle_->multi(), &count)) {
        // `message` dies when the easy handle is removed, so it is turned into `outcome_` before
        // `ReleaseConnection`.
        outcome_ = OutcomeOf(message->data.result, errorText_.c_str());
    }
    if (outcome_) {
        ReleaseConnection();
    }
}

void Transfer::ReleaseConnection() {
    if (!handle_) {
        return;
    }
    wakeUp_ = {};
    curl_multi_remove_handle(handle_->multi(), handle_->easy());
    curl_easy_reset(handle_->easy());
    // The last argument is true only for a transfer that ended without an error; one cut short has
    // no `outcome_` and passes false.
    pool_->GiveBack(url_.Origin(), std::move(handle_), outcome_ && outcome_->has_value());
}

}  // namespace tovrel::http
