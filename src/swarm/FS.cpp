/*
 * Serves one torrent's files as folders and streams. Listing needs only the metainfo, whereas
 * reads go through Open, which turns a file path and an offset into a range of the whole torrent
 * and hands it to a new Reader. A reader's scope ends with its caller's context or with life_,
 * which Close cancels. The delivering peers are saved when a reader's callback or a status query
 * finds that due, and once more on Close.
 */
#include "swarm/FS.h"

#include <algorithm>
#include <map>

#include "base/Path.h"
#include "base/Text.h"
#include "swarm/Reader.h"

namespace tovrel::swarm {
namespace {

/// What lies directly in a folder, whose path ends with a slash. A name that is both a folder and a file is a folder.
std::vector<remote::Entry> EntriesIn(const std::string& prefix, const Files& files) {
    std::map<std::string, remote::Entry> byName;
    // Paths that share a prefix are neighbours in the sorted map, so the walk starts at the first
    // and stops after the last.
    for (auto file = files.lower_bound(prefix); file != files.end() && file->first.starts_with(prefix); ++file) {
        const std::string& path = file->first;
        const std::string rest = path.substr(prefix.size());
        if (const auto parts = Cut(rest, "/")) {
            const std::string name(parts->first);
            // Assignment replaces a file of the same name, and the emplace below leaves a folder
            // in place, so the folder wins in either order. With prefix "/a/", the path
            // "/a/b/c.mkv" leaves "b/c.mkv" and yields folder "b" at "/a/b".
            byName[name] = {.name = name, .path = prefix + name, .dir = true};
        } else {
            byName.emplace(rest, remote::Entry{.name = rest,
                                               .path = path,
                                               .size = file->second.size,
                                               .video = remote::IsVideo(path),
                                               .audio = remote::IsAudio(path)});
        }
    }

    std::vector<remote::Entry> entries;
    for (auto& [name, entry] : byName) {
        entries.push_back(std::move(entry));
    }
    remote::Sort(entries);
    return entries;
}

}  // namespace

FS::FS(Lease lease, std::shared_ptr<const Metainfo> metainfo, std::string peersPath, std::int64_t readAhead)
    : lease_(std::move(lease)),
      metainfo_(std::move(metainfo)),
      readAhead_(readAhead),
      peersFile_(std::move(peersPath)) {}

FS::~FS() {
    std::ignore = Close();
}

Result<void> FS::Close() {
    std::call_once(closed_, [this] {
        // The peers are saved while the lease still keeps the torrent in the client, and readers
        // are cancelled before the lease goes.
        peersFile_.Save(lease_->DeliveringPeers());
        life_.Cancel();
        lease_.Release();
    });
    return {};
}

std::string FS::ID() const {
    return "torrent:" + metainfo_->hash().Hex();
}

Result<std::vector<remote::Entry>> FS::List(const Context& context, const std::string& folder) {
    TRY(CheckOpen(context));
    const std::string cleaned = path::Clean("/" + folder);
    const bool root = cleaned == "/";
    auto entries = EntriesIn(root ? cleaned : cleaned + "/", metainfo_->files());
    // A folder exists only through the files below it, so an empty result means that there is
    // none, or that the path names a file. Only the root may be empty.
    if (entries.empty() && !root) {
        return Fail(Error::NotExist());
    }
    return entries;
}

Result<std::size_t> FS::ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                               std::int64_t offset) {
    TRY_ASSIGN(const auto stream, OpenRange(context, path, offset));
    return stream->ReadFull(buffer);
}

Result<void> FS::Rename(const Context&, const std::string&, const std::string&) {
    return Fail("Torrent contents are read-only; download the file to move it locally");
}

Result<std::unique_ptr<remote::Stream>> FS::OpenRange(const Context& context, const std::string& path,
                                                      std::int64_t offset) {
    return Open(context, path, offset, false, readAhead_);
}

Result<std::unique_ptr<remote::Stream>> FS::OpenAhead(const Context& context, const std::string& path,
                                                      std::int64_t offset, std::int64_t reach) {
    return Open(context, path, offset, true, std::max(readAhead_, reach));
}

Result<std::unique_ptr<remote::Stream>> FS::Open(const Context& context, const std::string& path, std::int64_t offset,
                                                 bool ahead, std::int64_t readAhead) {
    TRY(CheckOpen(context));
    const auto file = metainfo_->files().find(path);
    if (file == metainfo_->files().end()) {
        return Fail(Error::NotExist());
    }
    const Extent whole = file->second;
    // An offset equal to the size is allowed and gives an empty range. For a file of 500 bytes
    // that starts at 1000 in the torrent, offset 200 gives the 300 bytes from 1200.
    if (offset < 0 || offset > whole.size) {
        return Fail("Invalid torrent offset");
    }

    CancelScope scope(context);
    scope.EndWith(life_.context());
    const Reader::Plan plan{
        .extent = {.offset = whole.offset + offset, .size = whole.size - offset},
        .pieceSize = metainfo_->pieceSize(),
        .readAhead = readAhead,
        .ahead = ahead,
    };
    // The callback shares ownership of this object, so the destructor, and with it the implicit
    // Close, cannot run while a reader still holds it.
    return std::make_unique<Reader>(std::move(scope), lease_.torrent(), plan,
                                    [self = shared_from_this()] { self->SavePeersIfDue(); });
}

std::string FS::Name() const {
    return metainfo_->name();
}

std::string FS::Source() const {
    return metainfo_->MagnetText();
}

Status FS::Status() {
    SavePeersIfDue();
    return lease_->status();
}

Result<void> FS::CheckOpen(const Context& context) const {
    TRY(context.Check());
    return life_.context().Check();
}

void FS::SavePeersIfDue() {
    if (peersFile_.Due()) {
        peersFile_.Save(lease_->DeliveringPeers());
    }
}

}  // namespace tovrel::swarm
