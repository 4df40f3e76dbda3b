#include "swarm/NodeLookup.h"

#include <netdb.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "base/Text.h"
#include "swarm/EngineTypes.h"

namespace tovrel::swarm {
namespace {

/// glibc answers on threads of its own, and calls `Finish` once every name has its answer. Until then those threads
/// may write into the requests, so each holds a share of them that `Finish` lets go.
class AsyncLookup final : public NodeLookup, public std::enable_shared_from_this<AsyncLookup> {
public:
    explicit AsyncLookup(const std::string& nodes) {
        for (const std::string_view node : Split(nodes, ",")) {
            const std::size_t colon = node.rfind(':');
            if (colon != node.npos && colon > 0) {
                names_.push_back({std::string(TrimSpace(node.substr(0, colon))), std::string(node.substr(colon + 1))});
            }
        }
        hints_.ai_socktype = SOCK_DGRAM;
        requests_.resize(names_.size());
        for (std::size_t index = 0; index < names_.size(); ++index) {
            requests_[index] = {.ar_name = names_[index].host.c_str(),
                                .ar_service = names_[index].port.c_str(),
                                .ar_request = &hints_,
                                .ar_result = nullptr};
            list_.push_back(&requests_[index]);
        }
    }

    ~AsyncLookup() override {
        for (gaicb& request : requests_) {
            if (request.ar_result) {
                freeaddrinfo(request.ar_result);
            }
        }
    }

    void Begin() {
        if (list_.empty()) {
            done_ = true;
            return;
        }
        sigevent notice{};
        notice.sigev_notify = SIGEV_THREAD;
        notice.sigev_notify_function = &AsyncLookup::Finish;
        notice.sigev_value.sival_ptr = new std::shared_ptr<AsyncLookup>(shared_from_this());
        if (getaddrinfo_a(GAI_NOWAIT, list_.data(), static_cast<int>(list_.size()), &notice) != 0) {
            delete static_cast<std::shared_ptr<AsyncLookup>*>(notice.sigev_value.sival_ptr);
            done_ = true;
        }
    }

    std::optional<std::string> Nodes() const override {
        if (!done_) {
            return std::nullopt;
        }
        std::vector<std::string> found;
        for (const gaicb& request : requests_) {
            for (const addrinfo* address = request.ar_result; address; address = address->ai_next) {
                lt::tcp::endpoint endpoint;
                endpoint.resize(address->ai_addrlen);
                std::memcpy(endpoint.data(), address->ai_addr, address->ai_addrlen);
                found.push_back(FormatAddress(endpoint));
            }
        }
        return fmt::format("{}", fmt::join(found, ","));
    }

private:
    struct Name {
        std::string host;
        std::string port;
    };

    static void Finish(sigval value) {
        const auto* share = static_cast<std::shared_ptr<AsyncLookup>*>(value.sival_ptr);
        (*share)->done_ = true;
        delete share;
    }

    std::vector<Name> names_;
    addrinfo hints_{};
    std::vector<gaicb> requests_;
    std::vector<gaicb*> list_;
    std::atomic<bool> done_ = false;
};

}  // namespace

std::shared_ptr<NodeLookup> NodeLookup::Start(const std::string& nodes) {
    auto lookup = std::make_shared<AsyncLookup>(nodes);
    lookup->Begin();
    return lookup;
}

}  // namespace tovrel::swarm
