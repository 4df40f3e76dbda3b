#pragma once

#include <functional>
#include <vector>

#include "http/Client.h"

namespace tovrel::http {

/// Decides on one redirect: an error refuses it and becomes the request's. `via` holds the URLs asked so far, oldest
/// first, and the rule has to limit their number. `next` has the first request's headers and may be changed.
using RedirectRule = std::function<Result<void>(Request& next, const std::vector<Url>& via)>;

/// Sends the request and follows the redirects that the rule allows. `Authorization` and `Cookie` go to the first
/// request's origin only. After a 301, 302 or 303 a request goes on as a GET without a body.
Result<Response> FollowRedirects(const Context& context, Transport& transport, const Request& request,
                                 const RedirectRule& rule);

}  // namespace tovrel::http
