/*
 * Sends a request repeatedly, rewriting it after each redirect, until an answer is not a redirect
 * or an error ends the loop. The method and body carry over from hop to hop, while the headers
 * start afresh from the first request.
 */
#include "http/Redirect.h"

namespace tovrel::http {

namespace {

bool KeepsMethod(int status) {
    return status == 307 || status == 308;
}

bool IsRedirect(const Response& response) {
    const int status = response.status();
    const bool moved = status == 301 || status == 302 || status == 303 || KeepsMethod(status);
    return moved && !response.headers().Get("Location").empty();
}

}  // namespace

Result<Response> FollowRedirects(const Context& context, Transport& transport, const Request& request,
                                 const RedirectRule& rule) {
    Request next = request;
    std::vector<Url> via;
    while (true) {
        TRY_ASSIGN(Response response, transport.Send(context, next));
        if (!IsRedirect(response)) {
            return response;
        }
        // Stored before the URL is replaced, because a relative Location resolves against the URL
        // just asked.
        via.push_back(next.url);
        TRY_ASSIGN(next.url, via.back().Resolve(response.headers().Get("Location")));

        // Starting from the first request's headers brings the credentials back when a later hop
        // returns to its origin.
        next.headers = request.headers;
        if (next.url.Origin() != request.url.Origin()) {
            next.headers.Remove("Authorization");
            next.headers.Remove("Cookie");
        }
        // The change lasts: a POST turned into a GET by a 302 stays a GET through a later 307.
        if (!KeepsMethod(response.status()) && next.method != "HEAD") {
            next.method = "GET";
            next.body.clear();
        }
        TRY(rule(next, via));
    }
}

}  // namespace tovrel::http
