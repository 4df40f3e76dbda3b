#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "remote/Entry.h"

namespace tovrel::app {

/// A list of entries that never changes, so that caches, views and tasks share it instead of copying it. Cheap to copy.
class Rows {
public:
    Rows() = default;
    explicit Rows(std::vector<remote::Entry> entries);

    const std::vector<remote::Entry>& entries() const;
    auto begin() const { return entries().begin(); }
    auto end() const { return entries().end(); }
    std::size_t size() const { return entries().size(); }

    /// The first row that the interface knows by that path; null when there is none.
    const remote::Entry* Find(std::string_view path) const;
    /// An estimate of the bytes that a cache spends on these rows, without their key.
    std::size_t Cost() const;

private:
    std::shared_ptr<const std::vector<remote::Entry>> entries_;
};

/// Whether `sent` is how the interface spells `path`. A path that is not valid UTF-8 reaches it with replacement
/// characters, and comes back with them.
bool NamesPath(std::string_view sent, std::string_view path);

}  // namespace tovrel::app
