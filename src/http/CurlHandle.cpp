/*
 * Creates and destroys the pair of libcurl handles behind one connection, starting the library on
 * first use.
 */
#include "http/CurlHandle.h"

namespace tovrel::http {

Result<std::unique_ptr<CurlHandle>> CurlHandle::Create() {
    // A static local is initialized once even when tasks race here, and a failure is remembered
    // for every later call.
    static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (started != CURLE_OK) {
        return Fail(curl_easy_strerror(started));
    }
    std::unique_ptr<CurlHandle> handle(new CurlHandle);
    if (!handle->easy_ || !handle->multi_) {
        return Fail("cannot create an HTTP connection");
    }
    curl_multi_setopt(handle->multi_, CURLMOPT_MAXCONNECTS, 1L);
    return handle;
}

CurlHandle::~CurlHandle() {
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
}

}  // namespace tovrel::http
