/*
 * Fetches a body over a plain socket with a minimal HTTP request, blocking the calling thread. The
 * whole answer is collected first, and only then split into status, headers and body. A failure at
 * any step before that leads to an empty result.
 */
#include "native/desktop/FrameFetch.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QUrl>

namespace tovrel::native {

namespace {

constexpr qsizetype kLongestAnswer = 32 * 1024 * 1024;

}  // namespace

QByteArray fetchFrame(const QString& url, int timeoutSeconds) {
    const QUrl parsed(url);
    if (parsed.scheme() != "http" || parsed.host().isEmpty()) {
        return {};
    }
    const QByteArray host = parsed.host().toUtf8();
    const QByteArray port = QByteArray::number(parsed.port(80));
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0) {
        return {};
    }
    const int socket = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connecting, because on Linux the send limit bounds the connect as well.
    const timeval limit{.tv_sec = timeoutSeconds, .tv_usec = 0};
    const bool connected = socket >= 0 && setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
                           setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0 &&
                           ::connect(socket, found->ai_addr, found->ai_addrlen) == 0;
    // Only now, since the connect above still reads the address from this list.
    freeaddrinfo(found);
    QByteArray answer;
    if (connected) {
        // Version 1.0 rules out a chunked answer, and the closed connection marks the end of the
        // body, so the reader needs to understand neither chunks nor a length.
        const QByteArray request = "GET " + parsed.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.0\r\nHost: " + host +
                                   ":" + port + "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
        // Without MSG_NOSIGNAL, a connection closed by the server could end the process with
        // SIGPIPE.
        if (::send(socket, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            char buffer[64 * 1024];
            for (ssize_t count;
                 (count = ::recv(socket, buffer, sizeof buffer, 0)) > 0 && answer.size() < kLongestAnswer;) {
                answer.append(buffer, count);
            }
        }
    }
    if (socket >= 0) {
        ::close(socket);
    }
    const qsizetype end = answer.indexOf("\r\n\r\n");
    // "HTTP/1.1 200 OK" splits into three parts, with the code at index 1.
    const QList<QByteArray> status = answer.left(answer.indexOf("\r\n")).split(' ');
    if (end < 0 || status.size() < 2 || status[1] != "200") {
        return {};
    }
    // Skips the four bytes of the blank line that ends the headers.
    return answer.mid(end + 4);
}

}  // namespace tovrel::native
