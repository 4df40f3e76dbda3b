/*
 * Makes one GET request under a time limit and folds each kind of failure into an empty result,
 * which therefore looks the same as an empty body.
 */
#include "native/desktop/Fetch.h"

#include <chrono>

#include "base/Context.h"
#include "http/Client.h"

namespace tovrel::native {

namespace {

constexpr std::size_t kLongestBody = 16 * 1024 * 1024;

}  // namespace

QByteArray fetchBody(const QString& url, int timeoutSeconds) {
    const auto parsed = http::Url::Parse(url.toStdString());
    if (!parsed) {
        return {};
    }
    const CancelScope limit({}, std::chrono::seconds(timeoutSeconds));
    // The header asks caches on the way not to answer from their store without checking.
    auto answer = http::Client().Send(limit.context(), {"GET", *parsed, {{"Cache-Control", "no-cache"}}});
    if (!answer || answer->status() != 200) {
        return {};
    }
    const auto body = answer->ReadAll(kLongestBody);
    return body ? QByteArray::fromStdString(*body) : QByteArray();
}

}  // namespace tovrel::native
