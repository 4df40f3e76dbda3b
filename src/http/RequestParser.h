#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "http/ServerRequest.h"

namespace tovrel::http {

/// Parses one request from bytes as they arrive.
class RequestParser {
public:
    enum class State { Incomplete, Complete, Malformed, HeaderTooLarge, BodyTooLarge };

    RequestParser(std::uint32_t headerBytes, std::uint32_t bodyBytes);
    ~RequestParser();

    /// Takes from the front of `input` what belongs to the request.
    State Consume(std::string& input);

    // Once complete:
    ServerRequest TakeRequest() { return std::move(request_); }
    bool KeepsConnection() const;

private:
    struct Beast;

    State Finish();

    std::unique_ptr<Beast> beast_;
    ServerRequest request_;
};

}  // namespace tovrel::http
