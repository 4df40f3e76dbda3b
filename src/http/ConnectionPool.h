#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/Condition.h"
#include "http/Client.h"

namespace tovrel::http {

class CurlHandle;

/// A client's connections, counted and kept by origin. Thread-safe.
class ConnectionPool {
public:
    explicit ConnectionPool(ClientOptions options);
    ~ConnectionPool();

    /// Ends with `Close`.
    const Context& context() const { return scope_.context(); }

    /// Waits for a turn at the origin. Every handle taken must be given back.
    Result<std::unique_ptr<CurlHandle>> Take(const Context& context, const std::string& origin);
    /// A handle that has lost its connection is still worth keeping for its TLS session, but is taken last.
    void GiveBack(const std::string& origin, std::unique_ptr<CurlHandle> handle, bool connected);
    void Close();

private:
    struct Idle {
        std::string origin;
        std::unique_ptr<CurlHandle> handle;
        TimePoint since;
    };

    /// The caller drops them after unlocking, because closing a TLS connection writes to it.
    std::list<Idle> TakeSurplusLocked();

    const ClientOptions options_;
    CancelScope scope_;
    std::mutex mutex_;
    Condition changed_;
    std::map<std::string, int> busy_;
    /// The best to take first.
    std::list<Idle> idle_;
};

}  // namespace tovrel::http
