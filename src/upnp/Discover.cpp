/*
 * Searches the local network for media renderers on all suitable interfaces at once. Discover
 * opens a socket for each address and gives it to a Search, whose listening tasks pick locations
 * out of the replies and start a task to fetch each new one. These tasks share the locations taken
 * and the devices found, both under one mutex. Finish waits for them all before it collects the
 * result.
 */
#include "upnp/Discover.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "base/TaskGroup.h"
#include "base/Text.h"
#include "platform/Interfaces.h"
#include "upnp/Client.h"
#include "upnp/SearchSocket.h"

namespace tovrel::upnp {

namespace {

// Any host on the network can reply, so this bounds the fetches of one search: a 33rd different
// location is ignored.
constexpr std::size_t kLocationLimit = 32;

/// One search: a task that listens on each socket, and a task that fetches each description.
class Search {
public:
    Search(const Context& context, Client& client) : client_(client), tasks_(context) {}

    void Listen(SearchSocket socket) {
        tasks_.Spawn([this, socket = std::move(socket)] {
            // Shorter than the whole search, by default 3 of 5 seconds, which leaves time to fetch
            // what the last replies point to.
            const CancelScope replies(tasks_.context(), client_.limits().searchReplies);
            while (const auto reply = socket.Receive(replies.context())) {
                Take(LocationOfReply(reply->text, reply->sender));
            }
        });
    }

    std::vector<Device> Finish() {
        tasks_.Wait();
        // No lock is needed here, as the tasks have ended. The map yields the devices by id, and
        // the stable sort keeps that order among equal names.
        std::vector<Device> devices;
        for (const auto& [id, device] : found_) {
            devices.push_back(device);
        }
        std::ranges::stable_sort(devices, {}, &Device::name);
        return devices;
    }

private:
    void Take(const std::string& location) {
        std::lock_guard lock(mutex_);
        // The insertion comes after the tests for empty and full, and a task starts only for a
        // location that was new. The lock is held throughout, so the count cannot change in
        // between.
        if (!location.empty() && taken_.size() < kLocationLimit && taken_.insert(location).second &&
            !tasks_.TrySpawn([this, location] { Describe(location); })) {
            // Asked for by replies from the network, which must never end the app: a later reply may try again.
            taken_.erase(location);
        }
    }

    void Describe(const std::string& location) {
        // The lock is taken after the fetch, so a slow device holds up no other task. A failed
        // fetch is dropped, and its location stays taken.
        if (const auto device = Fetch(tasks_.context(), client_, location)) {
            std::lock_guard lock(mutex_);
            // Keyed by id, so a device that is reached at two locations appears once.
            found_[device->id] = *device;
        }
    }

    Client& client_;
    std::mutex mutex_;
    std::set<std::string> taken_;
    std::map<std::string, Device> found_;
    // Declared last and so destroyed first, while the members that its tasks use still exist.
    TaskGroup tasks_;
};

Result<std::vector<std::string>> MulticastAddresses() {
    TRY_ASSIGN(const auto interfaces, platform::ListInterfaces());
    std::vector<std::string> addresses;
    for (const auto& interface : interfaces) {
        if (interface.up && interface.multicast && !interface.loopback) {
            std::ranges::remove_copy_if(interface.addresses, std::back_inserter(addresses), http::IsLoopbackAddress);
        }
    }
    return addresses;
}

}  // namespace

Result<std::vector<Device>> Discover(const Context& context, Client& client) {
    const CancelScope limit(context, client.limits().search);
    TRY_ASSIGN(const auto addresses, MulticastAddresses());

    Search search(limit.context(), client);
    bool sent = false;
    for (const std::string& address : addresses) {
        // An address whose socket cannot be opened is skipped; one search sent from any of the
        // others is enough.
        if (auto socket = SearchSocket::Open(address)) {
            sent |= socket->SendSearch();
            search.Listen(std::move(*socket));
        }
    }
    std::vector<Device> devices = search.Finish();
    // Devices that were found count even if the time ran out. With none, a cancelled or expired
    // search is an error, so an empty list means that a search went out and no usable renderer was
    // found.
    if (devices.empty()) {
        TRY(limit.context().Check());
    }
    if (!sent) {
        return Fail("could not search the local network for speakers");
    }
    return devices;
}

std::string LocationOfReply(std::string_view reply, std::string_view senderAddress) {
    std::string location;
    for (const std::string_view line : Split(reply, "\n")) {
        if (const auto field = Cut(line, ":"); field && EqualIgnoringCase(TrimSpace(field->first), "location")) {
            // Trimming also removes the "\r" that ends a header line. If the field is repeated,
            // the last one counts.
            location = TrimSpace(field->second);
        }
    }
    const auto url = http::Url::Parse(location);
    // The host has to be the sender's own address as text, so a reply cannot point us at another
    // machine; a host name is refused too.
    return url && url->scheme == "http" && !url->user && url->Hostname() == senderAddress ? location : "";
}

}  // namespace tovrel::upnp
