/*
 * Lists the network interfaces that have an IPv4 address. The system reports one entry per
 * address, and `ListInterfaces` gathers those of the same name into one interface.
 */
#include "platform/Interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cerrno>

#include "base/Defer.h"

namespace tovrel::platform {

namespace {

NetworkInterface Describe(const ifaddrs& entry) {
    return {.name = entry.ifa_name,
            .index = if_nametoindex(entry.ifa_name),
            .up = (entry.ifa_flags & IFF_UP) != 0,
            .loopback = (entry.ifa_flags & IFF_LOOPBACK) != 0,
            .pointToPoint = (entry.ifa_flags & IFF_POINTOPOINT) != 0,
            .multicast = (entry.ifa_flags & IFF_MULTICAST) != 0};
}

// The entry must hold an IPv4 address, which the caller has checked. The buffer fits the longest
// one with its terminator.
std::string AddressText(const ifaddrs& entry) {
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry.ifa_addr)->sin_addr, text, sizeof text);
}

}  // namespace

Result<std::vector<NetworkInterface>> ListInterfaces() {
    ifaddrs* entries = nullptr;
    if (getifaddrs(&entries) != 0) {
        return Fail(Error::System(errno, "list network interfaces"));
    }
    const Defer release([entries] { freeifaddrs(entries); });

    std::vector<NetworkInterface> interfaces;
    for (const ifaddrs* entry = entries; entry; entry = entry->ifa_next) {
        // Entries without an address have a null pointer here, so it is tested before the family.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        // Two entries for `eth0` thus give one interface with two addresses.
        auto interface = std::ranges::find(interfaces, entry->ifa_name, &NetworkInterface::name);
        if (interface == interfaces.end()) {
            // Insertion may move the vector's storage, so the iterator is replaced by the one
            // returned.
            interface = interfaces.insert(interface, Describe(*entry));
        }
        interface->addresses.push_back(AddressText(*entry));
    }
    return interfaces;
}

}  // namespace tovrel::platform
