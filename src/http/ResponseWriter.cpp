#include "http/ResponseWriter.h"

#include <sys/socket.h>

#include <ctime>
#include <iterator>

#include <fmt/core.h>

#include "base/Descriptor.h"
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
    if (std::exchange(begun_, true)) {
        return Fail("the answer has already begun");
    }
    headers_.Set("Date", FormatDate(std::time(nullptr)));
    if (AllowsBody(status)) {
        headers_.Set("Content-Length", std::to_string(length));
        remaining_ = headOnly_ ? 0 : length;
    }
    return Transmit(FormatHeader(status, headers_));
}

Result<void> ResponseWriter::Write(std::string_view bytes) {
    if (headOnly_) {
        return {};
    }
    if (std::ssize(bytes) > remaining_) {
        return Fail("the body is longer than announced");
    }
    remaining_ -= std::ssize(bytes);
    return Transmit(bytes);
}

Result<void> ResponseWriter::Transmit(std::string_view bytes) {
    while (!bytes.empty()) {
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
