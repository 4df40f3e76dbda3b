/*
 * Keeps a short list of peer addresses in a JSON file together with the time of saving. Save
 * writes the file atomically, and ReadPeersFile gives back only addresses that parse, from a
 * record that is recent enough; both cut the list to the same length.
 */
#include "swarm/PeersFile.h"

#include <algorithm>

#include "base/AtomicFile.h"
#include "base/Calendar.h"
#include "base/FileSystem.h"
#include "base/JsonReader.h"
#include "base/LocalTime.h"
#include "swarm/EngineTypes.h"

namespace tovrel::swarm {
namespace {

constexpr std::size_t kMaxFileSize = 32768;
constexpr std::size_t kMaxAddresses = 32;
constexpr std::chrono::nanoseconds kMaxAge = std::chrono::days(7);
constexpr auto kSaveInterval = 10s;

struct Record {
    std::string updated;
    std::vector<std::string> addresses;
};

Result<void> FromJson(const json::Value& value, Record& record) {
    return json::Reader(value).Read("updated", record.updated).Read("addresses", record.addresses).Finish();
}

// Cuts from the end, so of 40 addresses given fastest first, the 8 slowest go.
std::vector<std::string> Limited(std::vector<std::string> addresses) {
    addresses.resize(std::min(addresses.size(), kMaxAddresses));
    return addresses;
}

}  // namespace

std::vector<std::string> ReadPeersFile(const std::string& path) {
    // One byte above the limit is allowed in, so that the next check can tell an oversized file
    // from one of exactly 32768 bytes.
    const auto text = ReadFile(path, kMaxFileSize + 1);
    if (!text || text->size() > kMaxFileSize) {
        return {};
    }
    auto record = json::Decode<Record>(*text);
    // A timestamp that does not parse counts as 0, the Unix epoch, and so as too old.
    if (!record || ParseTimestamp(record->updated).value_or(0) < UnixNanoseconds() - kMaxAge.count()) {
        return {};
    }
    std::erase_if(record->addresses, [](const std::string& address) { return !ParseAddress(address); });
    return Limited(std::move(record->addresses));
}

void PeersFile::Save(std::vector<std::string> addresses) {
    const std::unique_lock lock(saving_, std::try_to_lock);
    if (!lock || addresses.empty()) {
        return;
    }
    // Set before writing, so Due() turns false at once, and a failed save is not retried as
    // routine for ten seconds either.
    nextSave_ = Clock::now() + kSaveInterval;
    const json::Object record{{"updated", LocalTimestamp(UnixNanoseconds())},
                              {"addresses", Limited(std::move(addresses))}};
    std::ignore = WriteFileAtomically(path_, json::Encode(record), Durability::Cache, ".peers-");
}

}  // namespace tovrel::swarm
