/*
 * Speaks FTP over one control connection, with a data connection of its own for each listing or
 * download. Commands and replies carry no numbers, so they are matched by order alone: each
 * command sent must have its replies read before the next exchange. `inStep_` tracks this; it is
 * cleared when a command goes out and set when a final reply is in. After `Retrieve`, the caller
 * must end the transfer with `FinishTransfer` or `AbortTransfer` before it uses the connection for
 * anything else.
 */
#include "remote/ftp/FtpConnection.h"

#include <ctime>

#include <fmt/core.h>

#include "base/Number.h"
#include "base/Path.h"
#include "base/Text.h"
#include "remote/Server.h"
#include "remote/ftp/FtpListing.h"

namespace tovrel::remote {

namespace {

// Bounds both the text of one reply and the bytes received but not yet read as lines.
constexpr std::size_t kReplyLimit = 256 * kKiB;
constexpr std::size_t kListingLimit = 32 * kMiB;
constexpr std::size_t kCodeLength = 3;
constexpr int kServiceClosing = 421;
constexpr int kCommandOkay = 200;

/// What servers answer to an ABOR, and to the transfer that it ends: done, aborted, failed, or not understood.
bool EndsAnAbortedTransfer(int code) {
    return code == 225 || code == 226 || code == 426 || code == 450 || code == 451 || code == 500 || code == 502;
}

/// A line break in a name or a password would begin a second command.
bool FitsInCommand(std::string_view text) {
    // The length is given because the zero byte would otherwise end the literal.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos;
}

/// From "Entering Extended Passive Mode (|||6446|)".
std::optional<std::uint16_t> ParseExtendedPort(std::string_view text) {
    const auto fields = Split(text, "|");
    // The example splits into five fields, the second and third of them empty, and the port 6446
    // is at index 3.
    return fields.size() == 5 ? ParseNumber<std::uint16_t>(fields[3]) : std::nullopt;
}

/// From "Entering Passive Mode (127,0,0,1,25,46)".
std::optional<std::uint16_t> ParsePassivePort(std::string_view text) {
    const auto fields = Split(text, ",");
    if (fields.size() < 6) {
        return std::nullopt;
    }
    // Counting from the end skips the address and any commas before it. In the example, 25 * 256 +
    // 46 gives port 6446. Parsing as 8-bit numbers rejects parts above 255, so the result fits 16
    // bits.
    const auto high = ParseNumber<std::uint8_t>(fields[fields.size() - 2]);
    const auto low = ParseNumber<std::uint8_t>(Trim(fields.back(), "). "));
    return high && low ? std::optional<std::uint16_t>(*high << 8 | *low) : std::nullopt;
}

}  // namespace

Result<void> FtpConnection::Reply::Expect(Kind kind) const {
    if (!Is(kind)) {
        return Fail(fmt::format("{} {}", code, text));
    }
    return {};
}

Result<std::unique_ptr<FtpConnection>> FtpConnection::Open(const Context& context, const Config& config) {
    TRY_ASSIGN(Socket control, Socket::Dial(context, config.host, config.port));
    std::unique_ptr<FtpConnection> connection(new FtpConnection(std::move(control)));
    TRY(connection->LogIn(context, config));
    return connection;
}

Result<void> FtpConnection::LogIn(const Context& context, const Config& config) {
    TRY_ASSIGN(const Reply greeting, ReadReply(context));
    TRY(greeting.Expect(Kind::Done));
    TRY_ASSIGN(Reply login, Ask(context, "USER " + config.user));
    // A server that accepts the name alone is not sent a password.
    if (login.Is(Kind::Continue)) {
        TRY_ASSIGN(login, Ask(context, "PASS " + config.password));
    }
    TRY(login.Expect(Kind::Done));

    // Sent together to save a round trip.
    TRY(Send(context, "FEAT"));
    // Binary mode is required, since text mode may convert line ends and so shift sizes and
    // offsets. `FEAT`, in contrast, may be refused.
    TRY(Send(context, "TYPE I"));
    TRY_ASSIGN(const Reply features, ReadReply(context));
    TRY_ASSIGN(const Reply binary, ReadReply(context));
    TRY(binary.Expect(Kind::Done));
    const std::string offered = features.Is(Kind::Done) ? ToUpper(features.text) : "";
    // Servers announce `MLSD` under the name `MLST`.
    machineListings_ = Contains(offered, "MLST");
    if (Contains(offered, "UTF8")) {
        // The reply has to be read to stay in step, but a refusal is ignored.
        TRY(Ask(context, "OPTS UTF8 ON"));
    }
    return {};
}

Result<std::vector<FileInfo>> FtpConnection::List(const Context& context, const std::string& folder) {
    const std::string verb = machineListings_ ? "MLSD" : "LIST";
    TRY_ASSIGN(const std::string listing, ReadListing(context, folder.empty() ? verb : verb + " " + folder));
    // `LIST` lines may leave out the year, so the parser needs the current time.
    const std::int64_t now = std::time(nullptr);
    std::vector<FileInfo> files;
    for (std::string_view line : Split(listing, "\n")) {
        line = TrimSuffix(line, "\r");
        auto file = machineListings_ ? ParseMachineListLine(line) : ParseListLine(line, now);
        if (!file || !IsEntryName(file->name)) {
            continue;
        }
        // A link's own line does not describe its target, which costs up to two more commands per
        // link. They can be sent here because the listing's transfer is already over. A name that
        // does not fit in a command is skipped, as `Send` would fail and take the whole listing
        // with it.
        if (file->type == FileType::Link && FitsInCommand(file->name)) {
            TRY(DescribeTarget(context, path::Join(folder, file->name), *file));
        }
        if (files.size() == kListingEntryLimit) {
            return Fail(TooManyEntries("FTP"));
        }
        files.push_back(std::move(*file));
    }
    return files;
}

Result<std::string> FtpConnection::ReadListing(const Context& context, const std::string& command) {
    std::string listing;
    {
        // The inner block ends the data socket's life before the final reply is read.
        TRY_ASSIGN(Socket data, StartTransfer(context, command));
        char chunk[16 * kKiB];
        // Starts at 1 only to enter the loop; a read of 0 bytes is the end of the data.
        for (std::size_t count = 1; count > 0;) {
            TRY_ASSIGN(count, data.Read(context, chunk));
            if (listing.append(chunk, count).size() > kListingLimit) {
                return Fail(ListingTooLarge("FTP", "32 MiB"));
            }
        }
    }
    // The end of the data does not show that the listing is complete, as a broken transfer ends
    // the same way. The server's final reply decides.
    TRY(FinishTransfer(context));
    return listing;
}

Result<void> FtpConnection::DescribeTarget(const Context& context, const std::string& path, FileInfo& link) {
    TRY_ASSIGN(const auto size, Size(context, path));
    // A target without a size, such as a folder on many servers, leaves the link as it was listed.
    if (!size) {
        return {};
    }
    link.size = *size;
    TRY_ASSIGN(const Reply time, Ask(context, "MDTM " + path));
    if (time.Is(Kind::Done)) {
        link.modified = ParseFtpTime(time.text);
    }
    return {};
}

Result<std::optional<std::int64_t>> FtpConnection::Size(const Context& context, const std::string& path) {
    TRY_ASSIGN(const Reply reply, Ask(context, "SIZE " + path));
    const auto size = ParseNumber<std::int64_t>(TrimSpace(reply.text));
    // An empty optional compares as less than 0, so an unreadable size, a negative one and a
    // refusal all give no size. Only a failed exchange is an error.
    return reply.Is(Kind::Done) && size >= 0 ? size : std::nullopt;
}

Result<void> FtpConnection::Rename(const Context& context, const std::string& from, const std::string& to) {
    // The server must ask for the second name before `RNTO` may follow, directly after `RNFR`.
    TRY(Demand(context, "RNFR " + from, Kind::Continue));
    return Demand(context, "RNTO " + to, Kind::Done);
}

Result<Socket> FtpConnection::Retrieve(const Context& context, const std::string& path, std::int64_t offset) {
    return StartTransfer(context, "RETR " + path, offset);
}

Result<void> FtpConnection::FinishTransfer(const Context& context) {
    TRY_ASSIGN(const Reply verdict, ReadReply(context));
    return verdict.Expect(Kind::Done);
}

Result<void> FtpConnection::AbortTransfer(const Context& context) {
    inStep_ = false;
    // Servers answer an ABOR with one reply or two, depending on whether the transfer had ended meanwhile: the reply to
    // the NOOP behind it is the first that belongs to no transfer.
    TRY(control_.Write(context, "ABOR\r\nNOOP\r\n"));
    const auto replies = ReadAbortReplies(context);
    // `ReadReply` has set the flag along the way, so it is decided anew. Bytes left over would be
    // a reply that belongs to no command to come.
    inStep_ = replies.has_value() && received_.empty();
    return replies;
}

Result<void> FtpConnection::ReadAbortReplies(const Context& context) {
    constexpr int kMostReplies = 3;
    // Allows three replies before the one to the NOOP. A transfer cut short may give 426, 226,
    // 200; one that had already ended, 225, 200.
    for (int count = 0; count <= kMostReplies; ++count) {
        TRY_ASSIGN(const Reply reply, ReadReply(context));
        if (reply.code == kCommandOkay) {
            return {};
        }
        if (!EndsAnAbortedTransfer(reply.code)) {
            break;
        }
    }
    return Fail("invalid reply from the FTP server");
}

Result<Socket> FtpConnection::StartTransfer(const Context& context, const std::string& command, std::int64_t offset) {
    // Outside `start`, so that a refused port leaves the connection in step and usable.
    TRY_ASSIGN(const int port, PassivePort(context));
    // Until the transfer is over, the server holds a port and perhaps an offset that no other use expects.
    const auto start = [&]() -> Result<Socket> {
        // The address in a PASV reply is often wrong behind a router, and could name any other machine.
        TRY_ASSIGN(Socket data, Socket::Dial(context, control_.peer(), port));
        if (offset == 0) {
            TRY(Demand(context, command, Kind::Preliminary));
            return data;
        }
        // Sent together to save a round trip. When the server refuses the offset, whatever the command starts is
        // abandoned with the connection.
        TRY(Send(context, fmt::format("REST {}", offset)));
        TRY(Send(context, command));
        TRY_ASSIGN(const Reply restart, ReadReply(context));
        TRY(restart.Expect(Kind::Continue));
        TRY_ASSIGN(const Reply started, ReadReply(context));
        TRY(started.Expect(Kind::Preliminary));
        return data;
    };
    auto data = start();
    // A refusal such as 550 is a final reply and would have set the flag. After a successful
    // start, `FinishTransfer` or `AbortTransfer` can set it again.
    inStep_ = false;
    return data;
}

Result<int> FtpConnection::PassivePort(const Context& context) {
    if (extendedPassive_) {
        TRY_ASSIGN(const Reply reply, Ask(context, "EPSV"));
        if (const auto port = ParseExtendedPort(reply.text); port && reply.Is(Kind::Done)) {
            return *port;
        }
        // One refused or unreadable answer switches this connection to `PASV` for good, which
        // saves a wasted round trip on later transfers.
        extendedPassive_ = false;
    }
    TRY_ASSIGN(const Reply reply, Ask(context, "PASV"));
    TRY(reply.Expect(Kind::Done));
    if (const auto port = ParsePassivePort(reply.text)) {
        return *port;
    }
    return Fail("invalid PASV reply from the FTP server");
}

Result<void> FtpConnection::Demand(const Context& context, const std::string& command, Kind expected) {
    TRY_ASSIGN(const Reply reply, Ask(context, command));
    return reply.Expect(expected);
}

Result<FtpConnection::Reply> FtpConnection::Ask(const Context& context, const std::string& command) {
    TRY(Send(context, command));
    return ReadReply(context);
}

Result<void> FtpConnection::Send(const Context& context, const std::string& command) {
    if (!FitsInCommand(command)) {
        return Fail("FTP names and passwords cannot contain line breaks or zero bytes");
    }
    // Cleared before the write, so that a write that fails halfway leaves the connection marked as
    // out of step.
    inStep_ = false;
    return control_.Write(context, command + "\r\n");
}

Result<FtpConnection::Reply> FtpConnection::ReadReply(const Context& context) {
    TRY_ASSIGN(std::string line, ReadLine(context));
    const std::string digits = line.substr(0, kCodeLength);
    const auto code = ParseNumber<int>(digits);
    if (!code || digits.size() != kCodeLength) {
        return Fail("invalid reply from the FTP server");
    }
    // The `min` covers a bare code: for `226` the text starts at 3, the end of the line, and is
    // empty.
    Reply reply{*code, line.substr(std::min(line.size(), kCodeLength + 1))};
    // A reply that opens with `211-` runs until a line that is `211` alone or starts with `211 `.
    // Lines between them may begin with anything else, even other digits.
    for (bool more = line.starts_with(digits + "-"); more; more = line != digits && !line.starts_with(digits + " ")) {
        TRY_ASSIGN(line, ReadLine(context));
        if (reply.text.append("\n").append(line).size() > kReplyLimit) {
            return Fail("invalid reply from the FTP server");
        }
    }
    if (reply.code == kServiceClosing) {
        // 421 can come in place of any reply when the server is about to hang up. It is no
        // success, so `Expect` turns it into an error for every caller.
        TRY(reply.Expect(Kind::Done));
    }
    // After a preliminary reply the same command still owes its final one.
    inStep_ = !reply.Is(Kind::Preliminary);
    return reply;
}

Result<std::string> FtpConnection::ReadLine(const Context& context) {
    // One read may bring several lines, above all when commands were sent together. What follows
    // the first line stays in `received_` for the next call.
    while (!Contains(received_, "\n")) {
        char chunk[4 * kKiB];
        TRY_ASSIGN(const std::size_t count, control_.Read(context, chunk));
        if (count == 0) {
            return Fail("The FTP server closed the connection", ErrorKind::UnexpectedEnd);
        }
        if (received_.append(chunk, count).size() > kReplyLimit) {
            return Fail("invalid reply from the FTP server");
        }
    }
    const std::size_t end = received_.find('\n');
    // Copied before the erase, because the view points into `received_`.
    std::string line(TrimSuffix(std::string_view(received_).substr(0, end), "\r"));
    received_.erase(0, end + 1);
    return line;
}

}  // namespace tovrel::remote
