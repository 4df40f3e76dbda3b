#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/Context.h"
#include "remote/Entry.h"

namespace tovrel::remote {

/// A place that media comes from. Every call is safe from many tasks at once. Sources are shared; closing one is
/// separate from destroying it, and a closed source answers with errors.
class FS {
public:
    virtual ~FS() = default;

    /// Releases connections and background work.
    virtual Result<void> Close() = 0;
    /// The same for every open of one account and place, and different wherever the files may differ: caches are keyed
    /// by it.
    virtual std::string ID() const = 0;
    /// The entries of one folder, ordered by `Sort`.
    virtual Result<std::vector<Entry>> List(const Context& context, const std::string& folder) = 0;
    /// Fills the buffer; the count is short only at the end of the file.
    virtual Result<std::size_t> ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                                       std::int64_t offset) = 0;
    /// Never replaces: an existing destination fails with `DestinationExists`.
    virtual Result<void> Rename(const Context& context, const std::string& from, const std::string& to) = 0;
};

inline Error DestinationExists() {
    return Error("Destination already exists", ErrorKind::Exist);
}

/// A file's bytes in order, for one task at a time. Its waits end with the context that it was opened under, and
/// destroying it closes it.
class Stream {
public:
    virtual ~Stream() = default;

    /// Reads at least one byte into a non-empty buffer; 0 at the end.
    virtual Result<std::size_t> Read(std::span<char> buffer) = 0;

    /// Fills the buffer; the count is short only at the end.
    Result<std::size_t> ReadFull(std::span<char> buffer);
};

// A source may also derive from any of these capabilities; its users ask with `dynamic_cast`.

class RangeFS {
public:
    virtual ~RangeFS() = default;

    /// The bytes from the offset to the end of the file.
    virtual Result<std::unique_ptr<Stream>> OpenRange(const Context& context, const std::string& path,
                                                      std::int64_t offset) = 0;
};

class BoundedRangeFS {
public:
    virtual ~BoundedRangeFS() = default;

    /// Exactly the bytes from `from` up to, not including, `to`.
    virtual Result<std::unique_ptr<Stream>> OpenRangeTo(const Context& context, const std::string& path,
                                                        std::int64_t from, std::int64_t to) = 0;
};

class EntryFS {
public:
    virtual ~EntryFS() = default;

    /// A view of the source for that one file, whose reads may rely on what the listing said of it.
    virtual std::shared_ptr<FS> ForEntry(const Entry& entry) = 0;
};

class ReadAheadFS {
public:
    virtual ~ReadAheadFS() = default;

    /// How many read-ahead fetches of one file may run at once.
    virtual int ReadAheadConcurrency() const = 0;
    /// As `RangeFS::OpenRange`, for a fetch that nobody waits for yet: what it asks of the source comes after what
    /// other streams ask for. `reach` is how far past `offset` the caller means to read ahead in all, 0 when it reads
    /// only what it asks for, so that the source may fetch that far in advance.
    virtual Result<std::unique_ptr<Stream>> OpenAhead(const Context& context, const std::string& path,
                                                      std::int64_t offset, std::int64_t reach) = 0;
};

}  // namespace tovrel::remote
