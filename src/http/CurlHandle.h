#pragma once

#include <memory>

#include <curl/curl.h>

#include "base/Result.h"

namespace tovrel::http {

/// libcurl's state for one connection: the socket, its resolved address and its TLS session. With a multi handle of
/// its own, it can be driven by whichever task holds it and woken by any other.
class CurlHandle {
public:
    static Result<std::unique_ptr<CurlHandle>> Create();

    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    ~CurlHandle();

    CURL* easy() const { return easy_; }
    CURLM* multi() const { return multi_; }

private:
    CurlHandle() = default;

    CURL* const easy_ = curl_easy_init();
    CURLM* const multi_ = curl_multi_init();
};

}  // namespace tovrel::http
