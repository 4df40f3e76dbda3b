/*
 * Turns file system calls into SFTP requests over one shared session. A call first gets the
 * session from `client`, where one caller at a time connects or reconnects, and sends its requests
 * after that turn, so that calls can run side by side. Handles keep their wire form, length
 * included, from the reply that brings them to the request that closes them. Files are read
 * through an `SftpStream`, which holds on to its session.
 */
#include "remote/sftp/SftpSource.h"

#include <limits>

#include "base/Defer.h"
#include "base/Number.h"
#include "base/Path.h"
#include "remote/sftp/SftpStream.h"

namespace tovrel::remote {

namespace {

using sftp::Type;

constexpr std::uint32_t kOpenForReading = 1;
constexpr std::uint32_t kNoAttributes = 0;
constexpr std::int64_t kEndOfAnyFile = std::numeric_limits<std::int64_t>::max();
/// A server may answer every request for more names with more.
constexpr std::size_t kListingLimit = 32 * kMiB;

Result<std::string> OpenHandle(const Context& context, SftpSession& session, Type type, std::string_view fields) {
    TRY_ASSIGN(sftp::Reply reply, session.Call(context, type, fields));
    TRY(reply.Expect(Type::Handle));
    return std::move(reply.body);
}

Result<std::vector<FileInfo>> ReadNames(const Context& context, SftpSession& session, const std::string& folder) {
    TRY_ASSIGN(const std::string handle, OpenHandle(context, session, Type::OpenFolder, sftp::Text(folder)));
    // Runs on every way out, errors included. The ticket is dropped, so nobody waits for the
    // reply.
    const Defer close([&] { session.Send(Type::Close, handle); });
    std::vector<FileInfo> files;
    std::size_t received = 0;
    while (true) {
        TRY_ASSIGN(const sftp::Reply reply, session.Call(context, Type::ReadFolder, handle));
        if (reply.IsEnd()) {
            return files;
        }
        // Counted in raw bytes before parsing, so replies that add no entry, such as ones with
        // only "." and "..", use up the limit too.
        if ((received += reply.body.size()) > kListingLimit) {
            return Fail(ListingTooLarge("SFTP", "32 MiB"));
        }
        TRY(sftp::AddNames(reply, files));
        if (files.size() > kListingEntryLimit) {
            return Fail(TooManyEntries("SFTP"));
        }
    }
}

// Sends a `Stat` for every link before waiting for the first reply, so 100 links cost about one
// round trip and not 100. The pointers into `files` hold because it is not resized meanwhile.
Result<void> DescribeTargets(const Context& context, SftpSession& session, const std::string& folder,
                             std::vector<FileInfo>& files) {
    std::vector<std::pair<FileInfo*, SftpSession::Ticket>> links;
    for (FileInfo& file : files) {
        if (file.type == FileType::Link) {
            links.emplace_back(&file, session.Send(Type::Stat, sftp::Text(path::Join(folder, file.name))));
        }
    }
    for (const auto& [link, ticket] : links) {
        TRY_ASSIGN(const sftp::Reply reply, session.Await(context, ticket));
        ByteReader reader(reply.body);
        // A dangling link brings a `Status`, and a link to a folder is not regular; both keep the
        // link's own size and time. The type stays `Link` in either case.
        if (const FileInfo target = sftp::ReadAttributes(reader);
            reply.type == Type::Attributes && target.IsRegular()) {
            link->size = target.size;
            link->modified = target.modified;
        }
    }
    return {};
}

}  // namespace

Result<std::shared_ptr<FS>> SftpSource::Open(const Context& context, std::string knownHostsPath, Config config,
                                             Duration useLimit) {
    const std::shared_ptr<SftpSource> source(new SftpSource(std::move(knownHostsPath), std::move(config), useLimit));
    TRY(source->client(context));
    return source;
}

Result<std::shared_ptr<SftpSession>> SftpSource::client(const Context& context) {
    std::shared_ptr<SftpSession> previous;  // its task is joined after the turn is over
    // Waiting behind another caller's attempt to connect is part of this use, and so within its limit.
    const CancelScope use(context, useLimit_);
    // Decides whose limit ended the use. The caller's own cancellation or deadline comes first,
    // then a closed source, then our time limit; other errors pass unchanged.
    const auto timedOut = [&](const Error& error) {
        TRY(context.Check());
        if (open_.context().Done()) {
            return Fail(ConnectionClosed());
        }
        // Also a limit of connecting's own, such as that of a name lookup that gets no answer.
        return Fail(use.context().Done() || error.Is(ErrorKind::DeadlineExceeded) ? SshTimedOut() : error);
    };
    const auto turn = sessionTurn_.Acquire(use.context());
    if (!turn) {
        return timedOut(turn.error());
    }
    // `Close` may have run during the wait for the turn, and a closed source must not connect
    // again.
    if (open_.context().Done()) {
        return Fail(ConnectionClosed());
    }
    if (!session_ || !session_->Usable()) {
        // Leaves `session_` null if connecting fails, so the next caller tries again. Calls still
        // using the old session hold it themselves.
        previous = std::move(session_);
        auto opened = SftpSession::Open(use.context(), open_.context(), knownHostsPath_, config_, useLimit_);
        if (!opened) {
            return timedOut(opened.error());
        }
        session_ = std::move(*opened);
    }
    return session_;
}

Result<void> SftpSource::Close() {
    // Comes before the wait for the turn, because it breaks off an attempt to connect that could
    // otherwise hold the turn for up to `useLimit_`.
    open_.Cancel();
    // Whatever still holds the closed source, such as a file registered with the store, must not hold its connection.
    std::shared_ptr<SftpSession> ended;  // its task is joined after the turn is over
    TRY_ASSIGN(const auto turn, sessionTurn_.Acquire({}));
    ended = std::move(session_);
    return {};
}

Result<std::vector<Entry>> SftpSource::List(const Context& context, const std::string& folder) {
    TRY_ASSIGN(const auto session, client(context));
    TRY_ASSIGN(auto files, ReadNames(context, *session, folder));
    TRY(DescribeTargets(context, *session, folder, files));
    std::vector<Entry> entries;
    for (const FileInfo& file : files) {
        entries.push_back(FromInfo(folder, file));
    }
    Sort(entries);
    return entries;
}

Result<std::unique_ptr<Stream>> SftpSource::OpenRangeTo(const Context& context, const std::string& path,
                                                        std::int64_t from, std::int64_t to) {
    if (from < 0) {
        return Fail("negative offset");
    }
    TRY_ASSIGN(auto session, client(context));
    const std::string fields = sftp::Text(path) + sftp::Uint32(kOpenForReading) + sftp::Uint32(kNoAttributes);
    TRY_ASSIGN(std::string handle, OpenHandle(context, *session, Type::Open, fields));
    return std::make_unique<SftpStream>(context, std::move(session), std::move(handle), from, to);
}

Result<std::unique_ptr<Stream>> SftpSource::OpenRange(const Context& context, const std::string& path,
                                                      std::int64_t offset) {
    return OpenRangeTo(context, path, offset, kEndOfAnyFile);
}

Result<std::size_t> SftpSource::ReadAt(const Context& context, const std::string& path, std::span<char> buffer,
                                       std::int64_t offset) {
    // The subtraction keeps the sum from overflowing. Offset 1000 with a 4096-byte buffer ends at
    // 5096; an offset 10 below the maximum ends at the maximum itself. The stream then asks for
    // nothing beyond the buffer.
    const std::int64_t end = std::min(offset, kEndOfAnyFile - std::ssize(buffer)) + std::ssize(buffer);
    TRY_ASSIGN(const auto stream, OpenRangeTo(context, path, offset, end));
    return stream->ReadFull(buffer);
}

Result<void> SftpSource::Rename(const Context& context, const std::string& from, const std::string& to) {
    TRY_ASSIGN(const auto session, client(context));
    // `Lstat` does not follow links, so a dangling link at the destination counts as existing.
    TRY_ASSIGN(const sftp::Reply destination, session->Call(context, Type::Lstat, sftp::Text(to)));
    const auto found = destination.Expect(Type::Attributes);
    // Only a clear "not there" lets the rename go on; a look that was refused, for example, is
    // returned as its error.
    if (found || !found.error().Is(ErrorKind::NotExist)) {
        return Fail(found ? DestinationExists() : found.error());
    }
    TRY_ASSIGN(const sftp::Reply reply, session->Call(context, Type::Rename, sftp::Text(from) + sftp::Text(to)));
    return reply.Expect(Type::Status);
}

}  // namespace tovrel::remote
