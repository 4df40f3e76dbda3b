/*
 * Holds an immutable, shared list of entries and looks rows up by the path the interface sent. An
 * exact match anywhere in the list wins over a row that matches only through replacement
 * characters.
 */
#include "app/browse/Rows.h"

#include <algorithm>

#include "base/Text.h"

namespace tovrel::app {

namespace {

constexpr std::size_t kListOverhead = 128;
constexpr std::size_t kEntryOverhead = 80;
constexpr std::string_view kReplacementCharacter = "\uFFFD";

}  // namespace

Rows::Rows(std::vector<remote::Entry> entries)
    : entries_(std::make_shared<const std::vector<remote::Entry>>(std::move(entries))) {}

const std::vector<remote::Entry>& Rows::entries() const {
    // Stands in when there is no list, as in a default-constructed object, so callers can iterate
    // without a null check.
    static const std::vector<remote::Entry> kNone;
    return entries_ ? *entries_ : kNone;
}

const remote::Entry* Rows::Find(std::string_view path) const {
    auto found = std::ranges::find(entries(), path, &remote::Entry::path);
    if (found == end()) {
        found = std::ranges::find_if(entries(), [&](const remote::Entry& row) { return NamesPath(path, row.path); });
    }
    return found == end() ? nullptr : &*found;
}

std::size_t Rows::Cost() const {
    std::size_t cost = kListOverhead;
    for (const remote::Entry& entry : entries()) {
        // A 5-byte name with a 10-byte path adds 80 + 5 + 10 = 95, so that row alone costs 223.
        cost += kEntryOverhead + entry.name.size() + entry.path.size();
    }
    return cost;
}

bool NamesPath(std::string_view sent, std::string_view path) {
    return sent == path || (Contains(sent, kReplacementCharacter) && sent == ToValidUtf8(path));
}

}  // namespace tovrel::app
