/*
 * Turns the bytes of a .torrent file into an immutable Metainfo, and makes new ones by adding a
 * link's trackers and web seeds. Every route ends in Decode: Load feeds it a file, FromInfo wraps
 * a bare info dictionary for it, and With re-encodes the top level of an existing torrent. Decode
 * takes file paths from the bencoded tree and byte ranges from the engine's own parse, and Locate
 * pairs the two by position. Engine errors get one common prefix through Invalid.
 */
#include "swarm/Metainfo.h"

#include <algorithm>

#include <libtorrent/bencode.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/torrent_info.hpp>

#include "base/FileSystem.h"
#include "swarm/EngineTypes.h"
#include "swarm/FilePaths.h"

namespace tovrel::swarm {
namespace {

Error Invalid(const lt::error_code& error) {
    return FromEngine(error).Wrap("Invalid .torrent file: ");
}

/// The result points into `bytes`.
Result<lt::bdecode_node> DecodeTree(const std::string& bytes) {
    // The engine's default limits bound nesting and token count, so input beyond them ends in an
    // error.
    const lt::load_torrent_limits limits;
    lt::error_code error;
    lt::bdecode_node root = lt::bdecode(bytes, error, nullptr, limits.max_decode_depth, limits.max_decode_tokens);
    if (error) {
        return Fail(Invalid(error));
    }
    // A bencoded list, string or integer decodes without error, so the type needs a check of its
    // own before anyone looks up keys.
    if (root.type() != lt::bdecode_node::dict_t) {
        return Fail(Invalid(lt::errors::torrent_is_no_dict));
    }
    return root;
}

Result<std::shared_ptr<const lt::torrent_info>> ParseTree(const lt::bdecode_node& root) {
    // This constructor reports bad input by throwing; the exception is turned into a Result here.
    try {
        return std::make_shared<const lt::torrent_info>(root);
    } catch (const lt::system_error& failure) {
        return Fail(Invalid(failure.code()));
    }
}

/// Gives each path the bytes that the engine has for the file at the same place in its list.
Result<Files> Locate(const std::vector<std::string>& paths, const lt::file_storage& layout) {
    std::vector<Extent> extents;
    // Padding is left out of the list but still counts in the offsets: after a file of 10 bytes
    // and a pad of 6, the next file starts at 16.
    for (const lt::file_index_t file : layout.file_range()) {
        if (!layout.pad_file_at(file)) {
            extents.push_back({.offset = layout.file_offset(file), .size = layout.file_size(file)});
        }
    }
    // The pairing below goes by position alone, so unequal counts would give files the wrong bytes
    // or read past the end of `extents`.
    if (extents.size() != paths.size()) {
        return Fail(Invalid(lt::errors::torrent_file_parse_failed));
    }

    Files files;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        files.emplace("/" + paths[index], extents[index]);
    }
    return files;
}

// The encoder writes a preformatted entry out as it stands, without parsing or re-encoding it.
lt::entry::preformatted_type Verbatim(lt::span<const char> bencoded) {
    return {bencoded.begin(), bencoded.end()};
}

/// The trackers in their tiers, then each further one in a tier of its own.
lt::entry::list_type TrackerTiers(const lt::torrent_info& known, const std::vector<std::string>& further) {
    // The map groups by tier number in ascending order. Gaps vanish: tiers 0, 0 and 3 become two
    // lists.
    std::map<int, lt::entry::list_type> byTier;
    for (const lt::announce_entry& tracker : known.trackers()) {
        byTier[tracker.tier].emplace_back(tracker.url);
    }
    lt::entry::list_type tiers;
    for (auto& [number, tier] : byTier) {
        tiers.emplace_back(std::move(tier));
    }
    for (const std::string& url : further) {
        // A tracker that the torrent has in any tier is not added again.
        if (std::ranges::count(known.trackers(), url, &lt::announce_entry::url) == 0) {
            tiers.emplace_back(lt::entry::list_type{url});
        }
    }
    return tiers;
}

// The link's seeds come first, then the torrent's own. Where both name the same one, the torrent's
// spelling replaces the link's.
lt::entry::list_type WebSeeds(const lt::torrent_info& known, std::vector<std::string> further) {
    for (const lt::web_seed_entry& seed : known.web_seeds()) {
        // The engine ends the seeds of a torrent of several files with a slash.
        std::erase_if(further, [&](const std::string& url) { return url == seed.url || url + "/" == seed.url; });
        further.push_back(seed.url);
    }
    return {further.begin(), further.end()};
}

}  // namespace

Result<Metainfo::Pointer> Metainfo::Load(const std::string& path) {
    TRY_ASSIGN(std::string bytes, ReadFile(path, kMaxSize));
    return Decode(std::move(bytes));
}

Result<Metainfo::Pointer> Metainfo::Decode(std::string bytes) {
    Metainfo metainfo;
    TRY_ASSIGN(const auto root, DecodeTree(bytes));
    const lt::bdecode_node info = root.dict_find_dict("info");
    if (!info) {
        return Fail(Invalid(lt::errors::torrent_missing_info));
    }
    TRY_ASSIGN(const auto paths, FilePaths(info));
    TRY_ASSIGN(metainfo.engineInfo_, ParseTree(root));
    TRY_ASSIGN(metainfo.files_, Locate(paths, metainfo.engineInfo_->orig_files()));
    metainfo.hash_ = FromEngine(metainfo.engineInfo_->info_hashes());
    metainfo.name_ = TorrentName(info).value_or(metainfo.engineInfo_->name());
    // `root` and `info` point into `bytes`, so it may be moved only after their last use.
    metainfo.bytes_ = std::move(bytes);
    // The default constructor is private, so make_shared cannot build an empty one; it uses the
    // implicit move constructor, which is public.
    return std::make_shared<const Metainfo>(std::move(metainfo));
}

Result<Metainfo::Pointer> Metainfo::FromInfo(std::string_view info, const Magnet& link) {
    // A dictionary with "info" as its one key: the info "de" becomes "d4:infodee".
    TRY_ASSIGN(const auto bare, Decode("d4:info" + std::string(info) + "e"));
    return bare->With(link);
}

Result<Metainfo::Pointer> Metainfo::With(const Magnet& link) const {
    TRY_ASSIGN(const auto root, DecodeTree(bytes_));
    lt::entry::dictionary_type members;
    for (int index = 0; index < root.dict_size(); ++index) {
        // Verbatim, because the hash is that of the info's exact bytes.
        const auto [key, value] = root.dict_at(index);
        members.emplace(std::string(key), Verbatim(value.data_section()));
    }
    // These replace lists copied above. Nothing is lost, since both start from what the engine
    // read from this torrent.
    members["announce-list"] = TrackerTiers(*engineInfo_, link.trackers);
    members["url-list"] = WebSeeds(*engineInfo_, link.webSeeds);

    std::string bytes;
    // The dictionary is an ordered map, so the keys come out sorted, as bencoding demands.
    lt::bencode(std::back_inserter(bytes), lt::entry(std::move(members)));
    return Decode(std::move(bytes));
}

std::int64_t Metainfo::pieceSize() const {
    return engineInfo_->piece_length();
}

std::int64_t Metainfo::SizeOfPiece(int piece) const {
    return engineInfo_->piece_size(lt::piece_index_t(piece));
}

std::string Metainfo::MagnetText() const {
    return lt::make_magnet_uri(*engineInfo_);
}

}  // namespace tovrel::swarm
