/*
 * Resolves host names in the background. The constructor spawns LookUp, which runs `getent` for
 * each node's host and publishes the joined result in one assignment under the mutex, so Nodes()
 * gives either nothing or the finished list.
 */
#include "swarm/NodeLookup.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/Process.h"
#include "base/Text.h"
#include "swarm/EngineTypes.h"

namespace tovrel::swarm {
namespace {

/// The addresses that the system's resolver gives for a host name, as `getent` prints them, one per line and kind.
std::vector<std::string> Addresses(const Context& context, const std::string& host) {
    std::string printed;
    const auto ran = RunCommand(context, {.arguments = {"getent", "ahosts", host}},
                                [&](std::string_view bytes) {
                                    printed += bytes;
                                    return Result<void>();
                                },
                                {});
    std::vector<std::string> addresses;
    // A failed run counts as no output, so the host adds no addresses and the look-up goes on with
    // the next node.
    for (const std::string_view line : Split(ran ? printed : "", "\n")) {
        const auto fields = Fields(line);
        // `getent ahosts` repeats an address for each socket type; the first mention is kept, in
        // the resolver's order.
        if (!fields.empty() && std::ranges::find(addresses, fields.front()) == addresses.end()) {
            addresses.emplace_back(fields.front());
        }
    }
    return addresses;
}

}  // namespace

NodeLookup::NodeLookup(std::string nodes) {
    // `task_` is the last member, so the mutex and the result exist before the task can touch
    // them.
    task_.Spawn([this, nodes = std::move(nodes)] { LookUp(nodes); });
}

std::optional<std::string> NodeLookup::Nodes() const {
    const std::lock_guard lock(mutex_);
    return found_;
}

void NodeLookup::LookUp(const std::string& nodes) {
    std::vector<std::string> found;
    for (const std::string_view node : Split(nodes, ",")) {
        const std::size_t colon = node.rfind(':');
        if (colon == node.npos) {
            continue;
        }
        const std::string port(node.substr(colon + 1));
        for (const std::string& address : Addresses(task_.context(), std::string(TrimSpace(node.substr(0, colon))))) {
            // An IPv6 address needs brackets to set it apart from the port: "::1" and "6881"
            // become "[::1]:6881".
            if (const auto endpoint =
                    ParseAddress(Contains(address, ":") ? "[" + address + "]:" + port : address + ":" + port)) {
                found.push_back(FormatAddress(*endpoint));
            }
        }
    }
    // Locked only now, so that Nodes() never waits for a running look-up.
    const std::lock_guard lock(mutex_);
    found_ = fmt::format("{}", fmt::join(found, ","));
}

}  // namespace tovrel::swarm
