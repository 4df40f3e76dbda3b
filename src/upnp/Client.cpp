/*
 * Sends HTTP requests to devices over one shared transport. Get and Post each build a request and
 * leave the rest to Exchange, which sets the time limit, refuses redirects and caps the body.
 */
#include "upnp/Client.h"

#include "http/Redirect.h"

namespace tovrel::upnp {

namespace {

Result<void> RefuseRedirect(http::Request&, const std::vector<http::Url>&) {
    return Fail("speaker redirects are not supported");
}

}  // namespace

Client::Client(Limits limits)
    : limits_(limits), transport_({.idleLimit = 30s, .idleConnectionsPerHost = 4, .useProxy = false}) {}

Result<Answer> Client::Get(const Context& context, const std::string& url) {
    return Exchange(context, url, {});
}

Result<Answer> Client::Post(const Context& context, const std::string& url, http::Headers headers, std::string body) {
    return Exchange(context, url, {.method = "POST", .headers = std::move(headers), .body = std::move(body)});
}

Result<Answer> Client::Exchange(const Context& context, const std::string& url, http::Request request) {
    const CancelScope exchange(context, limits_.exchange);
    TRY_ASSIGN(request.url, http::Url::Parse(url));
    TRY_ASSIGN(auto response, http::FollowRedirects(exchange.context(), transport_, request, RefuseRedirect));
    // The one byte extra tells a body of exactly the limit from one that was cut.
    TRY_ASSIGN(auto body, response.ReadAll(kDocumentLimit + 1));
    // An answer with an error status is still a success here, so callers have to look at the
    // status themselves.
    return Answer{response.status(), std::move(body)};
}

}  // namespace tovrel::upnp
