/*
 * Feeds arriving bytes to Beast's parser and turns the finished message into a ServerRequest.
 * Consume is called again with the same buffer, grown by the caller, for as long as it reports
 * Incomplete. Bytes after the request stay in that buffer, where a following request may already
 * have begun.
 */
#include "http/RequestParser.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "base/Text.h"

namespace tovrel::http {

namespace {

namespace wire = boost::beast::http;

std::string_view View(boost::beast::string_view text) {
    return {text.data(), text.size()};
}

/// A client may name the whole URL, as it would to a proxy.
std::string_view WithoutOrigin(std::string_view target) {
    const std::string_view rest = TrimPrefix(target, "http://");
    if (rest.size() == target.size()) {
        return target;
    }
    const std::size_t slash = rest.find('/');
    return slash == rest.npos ? "/" : rest.substr(slash);
}

}  // namespace

struct RequestParser::Beast : wire::request_parser<wire::string_body> {};

RequestParser::RequestParser(std::uint32_t headerBytes, std::uint32_t bodyBytes) : beast_(std::make_unique<Beast>()) {
    beast_->header_limit(headerBytes);
    beast_->body_limit(bodyBytes);
}

// Defined here, where Beast is a complete type, as the unique_ptr needs it to be for deletion.
RequestParser::~RequestParser() = default;

RequestParser::State RequestParser::Consume(std::string& input) {
    while (!beast_->is_done()) {
        if (input.empty()) {
            return State::Incomplete;
        }
        boost::beast::error_code error;
        try {
            // put returns how many bytes it used, and just those are erased. An unfinished piece
            // stays in front and is offered again together with the bytes that follow it.
            input.erase(0, beast_->put(boost::asio::const_buffer(input.data(), input.size()), error));
        } catch (const std::length_error&) {
            // The exception skips the erase, so the input is left as it was.
            return State::HeaderTooLarge;
        }
        if (error == wire::error::need_more) {
            return State::Incomplete;
        }
        if (error == wire::error::header_limit) {
            return State::HeaderTooLarge;
        }
        if (error) {
            return error == wire::error::body_limit ? State::BodyTooLarge : State::Malformed;
        }
    }
    return Finish();
}

bool RequestParser::KeepsConnection() const {
    constexpr unsigned kHttp11 = 11;
    // Beast writes the version as major times ten plus minor. An HTTP/1.0 connection is not kept,
    // even if the client asks for it.
    return beast_->get().version() == kHttp11 && beast_->keep_alive();
}

RequestParser::State RequestParser::Finish() {
    auto& message = beast_->get();
    const std::string_view target = WithoutOrigin(View(message.target()));
    // Splitting comes before unescaping, so an escaped question mark stays in the path:
    // "/a%3Fb?c=d" gives the path "/a?b" and the query c=d.
    const auto [escapedPath, query] = Cut(target, "?").value_or(std::pair(target, std::string_view()));
    auto path = Unescape(escapedPath);
    // Also turns away targets that are no path, such as "*".
    if (!path || !escapedPath.starts_with('/')) {
        return State::Malformed;
    }
    request_.method = View(message.method_string());
    request_.path = std::move(*path);
    request_.query = ParseQuery(query);
    for (const auto& field : message) {
        // Fields are added and the body is moved out, so this step is meant to run once per
        // parser.
        request_.headers.Add(View(field.name_string()), View(field.value()));
    }
    request_.body = std::move(message.body());
    return State::Complete;
}

}  // namespace tovrel::http
