/*
 * Serves the requests of one connection in turn: receive, parse, answer, then wait for the next.
 * input_ carries bytes across these steps, so what arrived beyond one request begins the following
 * one. The time limits come from scopes derived from the server's context, whose end also shuts
 * the socket down. A request that cannot be parsed gets an error answer and ends the loop.
 */
#include "http/ServerConnection.h"

#include <sys/socket.h>

#include <array>

#include <fmt/core.h>

#include "http/Status.h"

namespace tovrel::http {

namespace {

using State = RequestParser::State;

constexpr auto kLingerLimit = 500ms;

int RefusalStatus(State state) {
    switch (state) {
        case State::HeaderTooLarge: return 431;
        case State::BodyTooLarge: return 413;
        default: return 400;
    }
}

}  // namespace

ServerConnection::ServerConnection(const Context& serverContext, Descriptor socket, const ServerOptions& options)
    : serverContext_(serverContext),
      options_(options),
      socket_(std::move(socket)),
      shutDownWithServer_(serverContext.OnDone([this] { ::shutdown(socket_.get(), SHUT_RDWR); })) {}

void ServerConnection::Serve(const Handler& handler) {
    do {
        // A parser serves one request; leftover bytes live in input_ and not in it.
        RequestParser parser(options_.headerBytes, options_.bodyBytes);
        const auto state = ReceiveRequest(parser);
        // A time-out or a lost connection ends here without an answer.
        if (!state) {
            return;
        }
        if (*state != State::Complete) {
            return Refuse(*state);
        }
        if (!Answer(parser, handler)) {
            return;
        }
    } while (!input_.empty() || Receive(CancelScope(serverContext_, options_.idleLimit).context()));
}

Result<State> ServerConnection::ReceiveRequest(RequestParser& parser) {
    // One scope covers the whole request, so a client that sends a byte now and then does not
    // extend its limit. The first byte of a later request is received in Serve, under the idle
    // limit, before this clock starts.
    const CancelScope scope(serverContext_, options_.requestLimit);
    while (true) {
        // Parsing comes before receiving, because input_ may already hold a whole request, and
        // waiting for more could then last until the limit.
        if (const State state = parser.Consume(input_); state != State::Incomplete) {
            return state;
        }
        // The parser holds back an unfinished line of a chunked body, however long.
        if (input_.size() > options_.headerBytes + options_.bodyBytes) {
            return State::BodyTooLarge;
        }
        TRY(Receive(scope.context()));
    }
}

Result<void> ServerConnection::Receive(const Context& context) {
    TRY(Poll(context, socket_.get(), POLLIN));
    std::array<char, 16 * kKiB> buffer;
    const auto count = RetryInterrupted([&] { return ::recv(socket_.get(), buffer.data(), buffer.size(), 0); });
    // recv returns 0 when the client has closed its side, which sets no errno and so gets an error
    // of its own.
    if (count <= 0) {
        return Fail(count == 0 ? Error::UnexpectedEnd() : Error::System(errno, "read"));
    }
    input_.append(buffer.data(), static_cast<std::size_t>(count));
    return {};
}

bool ServerConnection::Answer(RequestParser& parser, const Handler& handler) {
    // Declared before the watch, so it is destroyed after the group whose task cancels it.
    const CancelScope scope(serverContext_);
    // Ends the request's context when the client hangs up: a handler that waits for data would not notice that by
    // itself. Only while a request is answered, so that an idle connection holds one thread.
    TaskGroup hangUpWatch(scope.context());
    const auto watching = hangUpWatch.TrySpawn([&] {
        // POLLRDHUP also fires when the client closes just its sending side, so a half-closed
        // connection counts as hung up.
        if (Poll(hangUpWatch.context(), socket_.get(), POLLRDHUP)) {
            scope.Cancel();
        }
    });
    if (!watching) {
        return false;
    }
    ServerRequest request = parser.TakeRequest();
    request.context = scope.context();

    ResponseWriter writer(socket_.get(), request.method == "HEAD");
    // Set before the handler runs, because the header may go out at its first write. A handler can
    // set the same field itself, which the return value below respects.
    if (!parser.KeepsConnection()) {
        writer.headers().Set("Connection", "close");
    }
    handler(writer, request);
    if (!writer.begun()) {
        writer.Send(200);
    }
    // After a short body the client would read the next answer as the rest of this one, so an
    // incomplete answer ends the connection.
    return writer.Complete() && writer.headers().Get("Connection") != "close";
}

void ServerConnection::Refuse(State state) {
    const int status = RefusalStatus(state);
    // The method may not have been parsed, so the answer is sent with its body.
    ResponseWriter writer(socket_.get(), false);
    writer.headers().Set("Connection", "close");
    writer.SendText(status, fmt::format("{} {}", status, ReasonPhrase(status)));

    // Closing with unread input resets the connection, and the client might lose the answer.
    ::shutdown(socket_.get(), SHUT_WR);
    const CancelScope linger(serverContext_, kLingerLimit);
    // Discards what the client still sends until it closes, an error occurs or the linger limit
    // passes; clearing keeps the buffer from growing meanwhile.
    while (Receive(linger.context())) {
        input_.clear();
    }
}

}  // namespace tovrel::http
