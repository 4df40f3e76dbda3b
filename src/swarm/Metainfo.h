#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <libtorrent/fwd.hpp>

#include "base/Number.h"
#include "swarm/Magnet.h"

namespace tovrel::swarm {

/// A run of bytes in the one sequence that a torrent's files form.
struct Extent {
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

/// A torrent's files by "/" and their path, without those that only pad.
using Files = std::map<std::string, Extent>;

/// The contents of a .torrent file, with file paths that have been checked. Immutable.
class Metainfo {
public:
    using Pointer = std::shared_ptr<const Metainfo>;

    static constexpr std::int64_t kMaxSize = 32 * kMiB;

    static Result<Pointer> Load(const std::string& path);
    static Result<Pointer> Decode(std::string bytes);
    /// From the bencoded info that a peer sent for a link.
    static Result<Pointer> FromInfo(std::string_view info, const Magnet& link);

    /// The same torrent with the link's trackers and web seeds added.
    Result<Pointer> With(const Magnet& link) const;

    const std::string& bytes() const { return bytes_; }
    const InfoHash& hash() const { return hash_; }
    const std::string& name() const { return name_; }
    const Files& files() const { return files_; }
    const lt::torrent_info& engineInfo() const { return *engineInfo_; }

    std::int64_t pieceSize() const;
    /// The last piece may be shorter than the others.
    std::int64_t SizeOfPiece(int piece) const;
    std::string MagnetText() const;

private:
    Metainfo() = default;

    std::string bytes_;
    InfoHash hash_;
    std::string name_;
    Files files_;
    std::shared_ptr<const lt::torrent_info> engineInfo_;
};

/// A torrent to open: where to look for it, and its metainfo when that is known already.
struct Target {
    Magnet link;
    Metainfo::Pointer metainfo;
};

}  // namespace tovrel::swarm
