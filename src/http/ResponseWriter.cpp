/*
 * Sends one answer over a blocking socket: a header that announces the body's length, then the
 * body from memory or from a file. Begin sets the number of bytes owed, Reserve takes each write
 * off it before anything is sent, and the Transmit functions move the bytes. Failures to send are
 * remembered in broken_, so that Complete can tell afterwards whether the connection is still in
 * step with the client.
 */
#include "http/ResponseWriter.h"

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <string>

#include <fmt/core.h>

#include "base/Descriptor.h"
#include "base/Number.h"
#include "http/Date.h"
#include "http/Status.h"

namespace tovrel::http {

namespace {

bool AllowsBody(int status) {
    return status != 204 && status != 304;
}

std::string FormatHeader(int status, const Headers& headers) {
    std::string text = fmt::format("HTTP/1.1 {} {}\r\n", status, ReasonPhrase(status));
    for (const auto& [name, value] : headers) {
        // A line break would let a value, such as a file's name, forge further fields.
        text += fmt::format("{}: {}\r\n", name, value.substr(0, value.find_first_of("\r\n")));
    }
    return text + "\r\n";
}

}  // namespace

void ResponseWriter::Send(int status, std::string_view body) {
    if (Begin(status, std::ssize(body))) {
        // The error may be dropped, as a failed transmission is remembered and shows in Complete.
        std::ignore = Write(body);
    }
}

void ResponseWriter::SendText(int status, std::string_view text) {
    headers_.Set("Content-Type", "text/plain; charset=utf-8");
    Send(status, text);
}

void ResponseWriter::NotFound() {
    SendText(404, "404 page not found");
}

Result<void> ResponseWriter::Begin(int status, std::int64_t length) {
    // The flag is set before anything is sent, so even a header that failed halfway cannot be
    // followed by a second one.
    if (std::exchange(begun_, true)) {
        return Fail("the answer has already begun");
    }
    headers_.Set("Date", FormatDate(std::time(nullptr)));
    if (AllowsBody(status)) {
        headers_.Set("Content-Length", std::to_string(length));
        // HEAD still announces the real length but owes no bytes. For 204 and 304 the count stays
        // 0, so a write with any content is refused.
        remaining_ = headOnly_ ? 0 : length;
    }
    return Transmit(FormatHeader(status, headers_));
}

Result<void> ResponseWriter::Write(std::string_view bytes) {
    TRY_ASSIGN(const bool sending, Reserve(std::ssize(bytes)));
    return sending ? Transmit(bytes) : Result<void>();
}

Result<void> ResponseWriter::WriteFile(const OpenFile& file, std::int64_t offset, std::int64_t length) {
    TRY_ASSIGN(const bool sending, Reserve(length));
    if (!sending) {
        return {};
    }
    auto sent = TransmitFile(file, offset, length);
    // sendfile errors and a file that ends early do not pass through Transmit. As Reserve has
    // already counted the bytes, Complete would otherwise take the answer for whole.
    broken_ = broken_ || !sent;
    return sent;
}

Result<bool> ResponseWriter::Reserve(std::int64_t length) {
    if (headOnly_) {
        return false;
    }
    // An oversized write is refused entirely: with 10 bytes announced and 6 written, one of 5
    // sends nothing and leaves 4 owed.
    if (length > remaining_) {
        return Fail("the body is longer than announced");
    }
    remaining_ -= length;
    return true;
}

Result<void> ResponseWriter::TransmitFile(const OpenFile& file, std::int64_t offset, std::int64_t length) {
    while (length > 0) {
        // sendfile advances this copy and leaves the file's own position alone; the real offset
        // moves by what was sent.
        off_t from = offset;
        const auto sent = RetryInterrupted(
            [&] { return ::sendfile(socket_, file.descriptor(), &from, static_cast<std::size_t>(length)); });
        // Offset and length already reflect what went out, so the copy takes over at the right
        // byte even after some progress.
        if (sent < 0 && (errno == EINVAL || errno == ENOSYS)) {
            return TransmitCopy(file, offset, length);
        }
        if (sent < 0) {
            return Fail(Error::System(errno, "write"));
        }
        // Zero means that the file ended before the promised length; looping on would never
        // finish.
        if (sent == 0) {
            return Fail(Error::UnexpectedEnd());
        }
        offset += sent;
        length -= sent;
    }
    return {};
}

/// For files that the kernel cannot send from.
Result<void> ResponseWriter::TransmitCopy(const OpenFile& file, std::int64_t offset, std::int64_t length) {
    constexpr std::int64_t kChunk = 256 * kKiB;
    std::string buffer;
    while (length > 0) {
        // A length of 600 KiB goes out as 256, 256 and 88 KiB.
        buffer.resize(static_cast<std::size_t>(std::min(length, kChunk)));
        TRY_ASSIGN(const std::size_t count, file.ReadAt(buffer, offset));
        if (count < buffer.size()) {
            return Fail(Error::UnexpectedEnd());
        }
        TRY(Transmit(buffer));
        offset += std::ssize(buffer);
        length -= std::ssize(buffer);
    }
    return {};
}

Result<void> ResponseWriter::Transmit(std::string_view bytes) {
    while (!bytes.empty()) {
        // With MSG_NOSIGNAL a vanished client gives EPIPE instead of a SIGPIPE. One call may take
        // just part of the bytes, so the loop sends the rest.
        const auto sent = RetryInterrupted([&] { return ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
        if (sent < 0) {
            broken_ = true;
            return Fail(Error::System(errno, "write"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
}

}  // namespace tovrel::http
